#include "QuenbyCore/recommendations/WorkContextEvidenceIndex.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <unordered_set>

#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/recommendations/WorkContextAddress.h"

namespace quenby {

namespace fs = std::filesystem;

namespace {

// Widely used tools: their names say nothing specific about a work item.
const std::set<std::string>& genericApplicationIdentifiers() {
    static const std::set<std::string> words = {"codex",  "pellen",   "chrome",  "safari", "finder",
                                                "terminal", "iterm",  "veyra",   "tidewell", "chatgpt",
                                                "xcode",  "goland",   "vscode"};
    return words;
}

// Window titles that mean nothing about the content.
constexpr std::array<std::string_view, 7> kPlaceholderTitles = {
    "无标题", "untitled", "modalwebviewwidget", "登录", "login", "newtab", "新标签页"};

// Two-character words too common in work-item texts to say which item is meant.
const std::unordered_set<std::string>& stopBigrams() {
    static const std::unordered_set<std::string> words = {
        "处理", "推进", "继续", "完成", "当前", "建议", "查看", "打开", "任务", "问题", "缺陷", "修复", "验证", "等待",
        "已经", "相关", "工作", "场景", "方案", "功能", "用户", "最新", "多段", "同事", "反馈", "优化", "策略", "系统",
        "服务", "数据", "代码", "文档", "能力", "流程", "状态", "链路", "权限", "接口", "页面", "表格", "版本", "分支",
        "结果", "记录", "提交", "应用", "文件", "确认", "回到", "下一", "接下", "之前", "原因"};
    return words;
}

std::optional<std::string> cleaned(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = text::trimmed(*text);
    if (t.empty()) return std::nullopt;
    return t;
}

// Without control, format, surrogate, private-use and unassigned scalars.
std::string visibleText(std::string_view s) {
    std::string out;
    for (char32_t c : text::toUTF32(s)) {
        const auto type = u_charType(static_cast<UChar32>(c));
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_SURROGATE || type == U_PRIVATE_USE_CHAR ||
            type == U_UNASSIGNED)
            continue;
        text::appendUTF8(out, c);
    }
    return out;
}

bool contains(std::string_view normalizedText, std::string_view term) {
    return !term.empty() && normalizedText.find(term) != std::string_view::npos;
}

// Every match of `pattern` over `text`, left to right.
std::vector<std::string> matches(const char* pattern, std::string_view text) {
    std::vector<std::string> out;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    thread_local std::map<std::string, std::unique_ptr<icu::RegexPattern>> compiled;
    auto& slot = compiled[pattern];
    if (!slot) slot.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
    if (U_FAILURE(status) || !slot) return out;
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(slot->matcher(input, status));
    while (U_SUCCESS(status) && matcher && matcher->find()) {
        std::string s;
        matcher->group(status).toUTF8String(s);
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<HistoryEvent> uniqueEvents(std::vector<HistoryEvent> events) {
    std::unordered_set<Uuid> seen;
    std::erase_if(events, [&](const HistoryEvent& e) { return !seen.insert(e.id).second; });
    return events;
}

std::vector<HistoryEvent> decodeEvents(const fs::path& file) {
    try {
        const auto bytes = readFileIfExists(file);
        return bytes ? SegmentStore::decodeEventLines(*bytes) : std::vector<HistoryEvent>{};
    } catch (const std::exception&) {
        return {};
    }
}

struct Aggregate {
    WorkContextTarget target;
    int occurrences = 1;
};

}  // namespace

std::string WorkContextEvidenceIndex::normalized(std::string_view s) {
    return text::lowercasedLettersAndNumbers(s, /*keepMarks=*/true);
}

std::optional<fs::path> WorkContextEvidenceIndex::containedSegmentFile(const fs::path& path,
                                                                       const fs::path& segmentsFolder) {
    if (!path.is_absolute() || path.filename() != "events.jsonl") return std::nullopt;
    std::error_code error;
    const fs::path folder = fs::canonical(segmentsFolder, error);
    if (error) return std::nullopt;
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (error || resolved.filename() != "events.jsonl") return std::nullopt;
    const fs::path relative = resolved.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".") return std::nullopt;
    return resolved;
}

WorkContextEvidenceIndex::WorkContextEvidenceIndex(const std::vector<MemoryResource>& memories,
                                                   const fs::path& segmentsFolder) {
    std::unordered_map<std::string, std::vector<HistoryEvent>> cache;
    for (const auto& memory : memories) {
        const std::unordered_set<Uuid> sourceIDs(memory.sourceEventIDs().begin(), memory.sourceEventIDs().end());
        std::vector<HistoryEvent> kept;
        for (const auto& path : memory.sourceSegmentPaths()) {
            if (fs::path(path).filename() != "events.jsonl") continue;
            auto cached = cache.find(path);
            if (cached == cache.end()) {
                const auto file = containedSegmentFile(path, segmentsFolder);
                cached = cache.emplace(path, file ? decodeEvents(*file) : std::vector<HistoryEvent>{}).first;
            }
            for (const auto& event : cached->second) {
                const bool belongs = sourceIDs.empty() ? memory.windowStartedAt() <= event.timestamp &&
                                                             event.timestamp < memory.windowEndedAt()
                                                       : sourceIDs.contains(event.id);
                if (belongs) kept.push_back(event);
            }
        }
        eventsByMemoryID_[memory.id()] = uniqueEvents(std::move(kept));
    }
}

std::optional<std::string> WorkContextEvidenceIndex::safeDestinationURL(std::string_view address) {
    if (!address.empty() && address[0] == '/') {
        std::error_code error;
        if (fs::exists(fs::path(address), error)) return WorkContextAddress::fileURL(fs::path(address)).string();
    }
    const auto parsed = WorkContextAddress::parse(address);
    if (!parsed || parsed->hasUserInfo) return std::nullopt;
    if (parsed->scheme != "http" && parsed->scheme != "https" && parsed->scheme != "file") return std::nullopt;
    return parsed->string();
}

std::string WorkContextEvidenceIndex::displayTitle(const std::optional<std::string>& windowTitle,
                                                   std::string_view fallback,
                                                   const std::optional<std::string>& applicationName) {
    std::string title;
    if (windowTitle && !windowTitle->empty()) {
        title = *windowTitle;
        if (applicationName) {
            const auto at = title.rfind(" - " + *applicationName);
            if (at != std::string::npos) title.resize(at);
        }
        if (const auto at = title.rfind(" - 内存用量"); at != std::string::npos) title.resize(at);
        title = text::trimmed(visibleText(title));
    }
    if (title.empty()) title = std::string(fallback);
    return text::characterPrefix(title, maximumDisplayTitleCharacters);
}

bool WorkContextEvidenceIndex::isMeaningfulWindowTitle(std::string_view title,
                                                       const std::optional<std::string>& applicationName) {
    const std::string normalizedTitle = normalized(title);
    if (text::characterCount(normalizedTitle) < 3) return false;
    if (applicationName && normalized(*applicationName) == normalizedTitle) return false;
    return std::none_of(kPlaceholderTitles.begin(), kPlaceholderTitles.end(),
                        [&](std::string_view p) { return contains(normalizedTitle, normalized(p)); });
}

std::set<std::string> WorkContextEvidenceIndex::identifierTerms(std::string_view text) {
    std::set<std::string> out;
    for (const auto& m : matches("[a-zA-Z][a-zA-Z0-9_.-]{2,}|\\d{3,}", text)) {
        std::string term = normalized(m);
        if (!term.empty()) out.insert(std::move(term));
    }
    return out;
}

std::set<std::string> WorkContextEvidenceIndex::relevanceTerms(std::string_view text) {
    if (normalized(text).empty()) return {};
    std::set<std::string> out = identifierTerms(text);
    for (const auto& run : matches("\\p{Han}{2,}", text)) {
        const std::u32string characters = text::toUTF32(run);
        for (size_t i = 0; i + 1 < characters.size(); ++i) {
            const std::string pair = text::toUTF8(characters.substr(i, 2));
            if (stopBigrams().contains(pair)) continue;
            std::string term = normalized(pair);
            if (!term.empty()) out.insert(std::move(term));
        }
    }
    return out;
}

std::optional<WorkContextTarget> WorkContextEvidenceIndex::target(const HistoryEvent& event) {
    const auto applicationName = cleaned(event.application ? event.application->name : std::nullopt);
    const auto bundleIdentifier = cleaned(event.application ? event.application->bundleIdentifier : std::nullopt);
    const auto windowTitle = cleaned(event.window ? event.window->title : std::nullopt);
    const auto address = cleaned(event.window ? event.window->url : std::nullopt);

    if (address) {
        if (const auto destination = safeDestinationURL(*address)) {
            const auto url = WorkContextAddress::parse(*destination);
            if (url && url->isFile()) {
                const auto path = url->standardizedFilePath();
                std::error_code error;
                if (!path || !fs::exists(*path, error)) return std::nullopt;  // moved or deleted: nothing at all
                const std::string name = path->filename().string();
                return WorkContextTarget::make(WorkContextTargetKind::file, name.empty() ? path->string() : name,
                                               destination, applicationName, bundleIdentifier, windowTitle,
                                               event.timestamp);
            }
            if (url) {
                const std::string fallback = url->host.empty() ? *destination : url->host;
                return WorkContextTarget::make(WorkContextTargetKind::webPage,
                                               displayTitle(windowTitle, fallback, applicationName), destination,
                                               applicationName, bundleIdentifier, windowTitle, event.timestamp);
            }
        }
    }
    if (!bundleIdentifier || *bundleIdentifier == ownBundleIdentifier || bundleIdentifier->ends_with(".helper") ||
        !windowTitle || !isMeaningfulWindowTitle(*windowTitle, applicationName))
        return std::nullopt;
    return WorkContextTarget::make(WorkContextTargetKind::applicationWindow,
                                   displayTitle(windowTitle, applicationName.value_or(*windowTitle), applicationName),
                                   std::nullopt, applicationName, bundleIdentifier, windowTitle, event.timestamp);
}

std::vector<WorkContextTarget> WorkContextEvidenceIndex::targets(std::string_view title, std::string_view milestone,
                                                                 const std::optional<std::string>& evidenceSummary,
                                                                 const std::vector<Uuid>& evidenceMemoryIDs) const {
    std::vector<HistoryEvent> events;
    for (const auto& id : evidenceMemoryIDs) {
        const auto found = eventsByMemoryID_.find(id);
        if (found != eventsByMemoryID_.end()) events.insert(events.end(), found->second.begin(), found->second.end());
    }
    events = uniqueEvents(std::move(events));
    if (events.empty()) return {};

    std::vector<Aggregate> aggregates;
    std::unordered_map<std::string, size_t> byID;
    for (const auto& event : events) {
        auto target = WorkContextEvidenceIndex::target(event);
        if (!target) continue;
        const auto [it, inserted] = byID.emplace(target->id(), aggregates.size());
        if (inserted) {
            aggregates.push_back(Aggregate{std::move(*target)});
            continue;
        }
        Aggregate& aggregate = aggregates[it->second];
        aggregate.occurrences += 1;
        if (aggregate.target.observedAt < target->observedAt) aggregate.target = std::move(*target);
    }

    const std::string query = std::string(title) + " " + std::string(milestone) + " " + evidenceSummary.value_or("");
    const auto relevance = relevanceTerms(query);
    std::set<std::string> specific;
    for (const auto& term : identifierTerms(query))
        if (!genericApplicationIdentifiers().contains(term)) specific.insert(term);
    auto countIn = [](const std::set<std::string>& terms, const std::string& text) {
        return static_cast<int>(std::count_if(terms.begin(), terms.end(), [&](const auto& t) { return contains(text, t); }));
    };

    struct Scored {
        int score;
        const WorkContextTarget* target;
    };
    std::vector<Scored> scored;
    for (const auto& aggregate : aggregates) {
        const WorkContextTarget& t = aggregate.target;
        const bool isWindow = t.kind == WorkContextTargetKind::applicationWindow;
        const std::string matched =
            normalized(t.displayTitle + " " + (isWindow ? t.windowTitle : t.destination).value_or(""));
        const std::string application = normalized(t.applicationName.value_or("") + " " + t.bundleIdentifier.value_or(""));
        const int inMatched = countIn(relevance, matched);
        const int specificInMatched = countIn(specific, matched);
        const int inApplication = countIn(relevance, application);
        int base = 0;
        bool admitted = false;
        switch (t.kind) {
            case WorkContextTargetKind::webPage:
                base = 110;
                admitted = specificInMatched >= 1 || inMatched >= 3;
                break;
            case WorkContextTargetKind::file:
                base = 105;
                admitted = specificInMatched >= 1 || inMatched >= 3;
                break;
            case WorkContextTargetKind::applicationWindow:
                base = 90;
                admitted = specificInMatched >= 1 || inMatched >= 2 || inApplication >= 1;
                break;
        }
        if (!admitted) continue;
        const int score = base + std::min(aggregate.occurrences, 20) + 44 * std::min(specificInMatched, 3) +
                          18 * std::min(inMatched, 4) + 8 * std::min(inApplication, 2);
        scored.push_back({score, &t});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        if (a.score != b.score) return a.score > b.score;
        return b.target->observedAt < a.target->observedAt;
    });
    std::vector<WorkContextTarget> out;
    for (size_t i = 0; i < scored.size() && i < maximumTargets; ++i) out.push_back(*scored[i].target);
    return out;
}

}  // namespace quenby
