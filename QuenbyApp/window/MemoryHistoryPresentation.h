#pragma once

// The memory history list as plain data: the model's memories after the kind
// filter and the search, grouped by calendar day (midnight to midnight, newest
// day first), each day card with its heading, its timeline rows and its expand
// or collapse button; the line under the title, the empty and loading states,
// and whether the model-using actions may start. Derived afresh on every redraw.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/memory/store/MemoryPreview.h"

namespace quenby::app {

class LocalTimeText;

enum class MemoryFilter { all, tenMinutes, sixHours };

// All three in picker order.
const std::vector<MemoryFilter>& allMemoryFilters();
const char* rawValue(MemoryFilter filter);
// "全部记录", "工作片段", "阶段总结".
const char* memoryFilterTitle(MemoryFilter filter);
std::optional<MemoryFilter> memoryFilterFromRawValue(const std::string& raw);

// The page's own state; none of it is kept beyond the page.
struct MemoryHistoryViewState {
    std::string searchQuery;  // exactly as typed
    MemoryFilter filter = MemoryFilter::all;
    std::set<Timestamp> expandedDays;  // never pruned
};

struct MemoryHistoryInput {
    std::vector<MemoryPreview> memories;  // the model's order
    bool isMemoriesLoading = false;
    bool allowObservedContent = false;
    bool hasSelectedAgent = false;
    bool selectedAgentConnectionIsReady = false;
    bool isAgentWorking = false;
    Timestamp now;
};

struct MemoryTimelineRow {
    Uuid id;
    std::string time;  // the window start's short time
    std::string title;
    std::string description;
    bool isSixHours = false;  // draws the "阶段总结" badge and the stronger dot
    std::vector<std::string> chips;
    bool drawsTopLine = false;
    bool drawsBottomLine = false;
    std::string resourceFilename;

    friend bool operator==(const MemoryTimelineRow&, const MemoryTimelineRow&) = default;
};

enum class DayCardButton { none, expand, collapse };

struct MemoryDayCard {
    Timestamp day;  // local midnight
    std::string title;
    std::string countText;  // "<n> 条", every memory of the day after filter and search
    std::vector<MemoryTimelineRow> rows;
    DayCardButton button = DayCardButton::none;
    std::string buttonText;  // "展开另外 <k> 条" or "收起"

    friend bool operator==(const MemoryDayCard&, const MemoryDayCard&) = default;
};

enum class MemoryHistoryBody { loading, list, empty };

struct MemoryHistoryContent {
    std::string subtitle;
    MemoryHistoryBody body = MemoryHistoryBody::empty;
    std::vector<MemoryDayCard> days;
    // The empty state: "没有匹配的记忆" while searching, else "还没有形成记忆".
    std::string emptyTitle;
    std::string emptySymbol;
    std::string emptyDescription;
    bool showsClearSearch = false;
    // "问问记忆" and the two generate entries.
    bool memoryActionsEnabled = false;

    friend bool operator==(const MemoryHistoryContent&, const MemoryHistoryContent&) = default;
};

// An application entry's identity key (the resolver's id for the trimmed
// text); the key of a blank entry is "unknown" and is not asked for.
using ApplicationIdentityKey = std::function<std::string(const std::string& trimmedEntry)>;

// The kind filter and the case-insensitive search over title, description and
// applications, newest window start first (stable).
std::vector<MemoryPreview> filteredMemories(const std::vector<MemoryPreview>& memories, MemoryFilter filter,
                                            const std::string& searchQuery);
// At most four entries, the first of each identity, exactly as written.
std::vector<std::string> displayedApplicationIdentifiers(const std::vector<std::string>& applications,
                                                         const ApplicationIdentityKey& identityKey);
bool memoryActionsEnabled(const MemoryHistoryInput& input);

MemoryHistoryContent memoryHistoryContent(const MemoryHistoryInput& input, const MemoryHistoryViewState& state,
                                          const LocalTimeText& time, const ApplicationIdentityKey& identityKey);

namespace MemoryHistoryText {
inline constexpr int kCollapsedDayLimit = 6;
inline constexpr const char* kTitle = "历史记录";
inline constexpr const char* kInfoHelp = "Ambrel根据本地活动形成可搜索的工作记忆。";
inline constexpr const char* kMarkers = "最近标记";
inline constexpr const char* kSearch = "搜索";
inline constexpr const char* kAsk = "问问记忆";
inline constexpr const char* kFilterPicker = "显示内容";
inline constexpr const char* kReload = "更新历史记录";
inline constexpr const char* kReveal = "打开本地记忆目录";
inline constexpr const char* kTenMinutes = "生成最近 10 分钟记忆";
inline constexpr const char* kSixHours = "生成最近 6 小时总结";
inline constexpr const char* kSearchPrompt = "搜索事项、文档、应用或人物";
inline constexpr const char* kLoadingTitle = "正在载入历史记录";
inline constexpr const char* kLoadingDetail = "正在读取这台电脑上保存的记忆索引";
inline constexpr const char* kSixHourBadge = "阶段总结";
}  // namespace MemoryHistoryText

}  // namespace quenby::app
