#include "QuenbyApp/window/MemoryHistoryPresentation.h"

#include <algorithm>
#include <functional>
#include <map>

#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

const std::vector<MemoryFilter>& allMemoryFilters() {
    static const std::vector<MemoryFilter> all = {MemoryFilter::all, MemoryFilter::tenMinutes,
                                                  MemoryFilter::sixHours};
    return all;
}

const char* rawValue(MemoryFilter filter) {
    switch (filter) {
        case MemoryFilter::all: return "all";
        case MemoryFilter::tenMinutes: return "tenMinutes";
        case MemoryFilter::sixHours: return "sixHours";
    }
    return "all";
}

const char* memoryFilterTitle(MemoryFilter filter) {
    switch (filter) {
        case MemoryFilter::all: return "全部记录";
        case MemoryFilter::tenMinutes: return "工作片段";
        case MemoryFilter::sixHours: return "阶段总结";
    }
    return "全部记录";
}

std::optional<MemoryFilter> memoryFilterFromRawValue(const std::string& raw) {
    for (MemoryFilter f : allMemoryFilters())
        if (raw == rawValue(f)) return f;
    return std::nullopt;
}

namespace {

bool passesFilter(const MemoryPreview& m, MemoryFilter filter) {
    switch (filter) {
        case MemoryFilter::all: return true;
        case MemoryFilter::tenMinutes: return m.granularity == MemoryGranularity::tenMinutes;
        case MemoryFilter::sixHours: return m.granularity == MemoryGranularity::sixHours;
    }
    return true;
}

bool matches(const MemoryPreview& m, const std::string& needle) {
    if (needle.empty()) return true;
    if (text::lowercased(m.title).find(needle) != std::string::npos) return true;
    if (text::lowercased(m.description).find(needle) != std::string::npos) return true;
    return std::any_of(m.applications.begin(), m.applications.end(), [&](const std::string& app) {
        return text::lowercased(app).find(needle) != std::string::npos;
    });
}

}  // namespace

std::vector<MemoryPreview> filteredMemories(const std::vector<MemoryPreview>& memories, MemoryFilter filter,
                                            const std::string& searchQuery) {
    const std::string needle = text::lowercased(text::trimmed(searchQuery));
    std::vector<MemoryPreview> out;
    for (const auto& m : memories)
        if (passesFilter(m, filter) && matches(m, needle)) out.push_back(m);
    std::stable_sort(out.begin(), out.end(), [](const MemoryPreview& a, const MemoryPreview& b) {
        return a.windowStartedAt > b.windowStartedAt;
    });
    return out;
}

std::vector<std::string> displayedApplicationIdentifiers(const std::vector<std::string>& applications,
                                                         const ApplicationIdentityKey& identityKey) {
    std::vector<std::string> shown;
    std::set<std::string> seen;
    for (const auto& entry : applications) {
        const std::string given = text::trimmed(entry);
        const std::string key = given.empty() ? "unknown" : identityKey(given);
        if (!seen.insert(key).second) continue;
        shown.push_back(entry);
        if (shown.size() == 4) break;
    }
    return shown;
}

bool memoryActionsEnabled(const MemoryHistoryInput& in) {
    return in.allowObservedContent && in.hasSelectedAgent && in.selectedAgentConnectionIsReady &&
           !in.isAgentWorking;
}

MemoryHistoryContent memoryHistoryContent(const MemoryHistoryInput& in, const MemoryHistoryViewState& state,
                                          const LocalTimeText& time, const ApplicationIdentityKey& identityKey) {
    namespace T = MemoryHistoryText;
    MemoryHistoryContent out;
    const std::vector<MemoryPreview> filtered = filteredMemories(in.memories, state.filter, state.searchQuery);
    const bool searching = !state.searchQuery.empty();

    if (in.isMemoriesLoading && in.memories.empty())
        out.subtitle = "正在读取本机记忆…";
    else if (state.filter == MemoryFilter::all)
        out.subtitle = std::to_string(filtered.size()) + " 条工作记忆 · 仅保存在本机";
    else
        out.subtitle = std::string(memoryFilterTitle(state.filter)) + " · " + std::to_string(filtered.size()) + " 条";

    // Days newest first; each keeps the filtered order.
    std::map<Timestamp, std::vector<const MemoryPreview*>, std::greater<>> byDay;
    for (const auto& m : filtered) byDay[time.startOfDay(m.windowStartedAt)].push_back(&m);
    for (const auto& [day, memories] : byDay) {
        MemoryDayCard card;
        card.day = day;
        card.title = time.dayTitle(day, in.now);
        card.countText = std::to_string(memories.size()) + " 条";
        const bool inExpanded = state.expandedDays.count(day) > 0;
        const bool expanded = inExpanded || searching;
        const size_t shown =
            expanded ? memories.size() : std::min(memories.size(), static_cast<size_t>(T::kCollapsedDayLimit));
        const size_t hidden = memories.size() - shown;
        for (size_t i = 0; i < shown; ++i) {
            const MemoryPreview& m = *memories[i];
            MemoryTimelineRow row;
            row.id = m.id;
            row.time = time.shortTime(m.windowStartedAt);
            row.title = m.title;
            row.description = m.description;
            row.isSixHours = m.granularity == MemoryGranularity::sixHours;
            row.chips = displayedApplicationIdentifiers(m.applications, identityKey);
            row.drawsTopLine = i > 0;
            row.drawsBottomLine = i + 1 < shown || hidden > 0;
            row.resourceFilename = m.resourceFilename;
            card.rows.push_back(std::move(row));
        }
        if (hidden > 0) {
            card.button = DayCardButton::expand;
            card.buttonText = "展开另外 " + std::to_string(hidden) + " 条";
        } else if (inExpanded && memories.size() > static_cast<size_t>(T::kCollapsedDayLimit) && !searching) {
            card.button = DayCardButton::collapse;
            card.buttonText = "收起";
        }
        out.days.push_back(std::move(card));
    }

    if (in.isMemoriesLoading && in.memories.empty())
        out.body = MemoryHistoryBody::loading;
    else if (!out.days.empty())
        out.body = MemoryHistoryBody::list;
    else
        out.body = MemoryHistoryBody::empty;
    if (searching) {
        out.emptyTitle = "没有匹配的记忆";
        out.emptySymbol = "magnifyingglass";
        out.emptyDescription = "可以换一个事项、文档、应用或人物关键词。";
    } else {
        out.emptyTitle = "还没有形成记忆";
        out.emptySymbol = "brain";
        out.emptyDescription = "保持Ambrel运行，完成的工作片段会安静地沉淀在这里。";
    }
    out.showsClearSearch = searching;
    out.memoryActionsEnabled = memoryActionsEnabled(in);
    return out;
}

}  // namespace quenby::app
