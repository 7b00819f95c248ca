#include "QuenbyCore/recommendations/AmbrelRecommendationDeduplicationPolicy.h"


#include <algorithm>
#include <array>
#include <set>
#include <tuple>
#include <utility>

#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/recommendations/RelatedWorkItems.h"

namespace quenby {
namespace {

using Policy = AmbrelRecommendationDeduplicationPolicy;
using Items = std::vector<ActiveWorkItem>;
using Records = std::vector<AmbrelRecommendationRecord>;
using Cause = AmbrelRecommendationRepeatCause;
using Kind = AmbrelSuggestionKind;

constexpr double titleSimilarity = 0.72;
constexpr size_t containmentLength = 8;
constexpr double commitmentImminence = 1800;

bool isKeyed(Kind kind) {
    return kind == Kind::progressRisk || kind == Kind::waitingResolved || kind == Kind::commitmentDue ||
           kind == Kind::nextStep;
}

struct Signal {
    const char* word;
    int rank;
    std::vector<std::string_view> phrases;
};

const std::vector<Signal>& signals() {
    static const std::vector<Signal> table{
        {"overdue", 3, {"逾期", "超时", "已过期", "超过截止", "overdue", "past due"}},
        {"risk_escalated", 2, {"风险升级", "风险上升", "更加严重", "严重风险", "critical"}},
        {"imminent", 2, {"即将截止", "临近截止", "马上截止", "不足 30 分钟", "不足30分钟", "due soon"}},
        {"due_day", 1, {"今天", "今日", "次日", "下班前", "today", "tomorrow", "end of day"}},
    };
    return table;
}

using RankTable = std::vector<std::pair<std::string_view, int>>;
const RankTable deadlineRanks{{"deadline_overdue", 5},   {"deadline_recently_overdue", 4}, {"deadline_within_30m", 3},
                              {"deadline_within_2h", 2}, {"deadline_within_day", 1},       {"deadline_future", 0}};
const RankTable noProgressRanks{{"progress_quiet_3d", 4},
                                {"progress_quiet_1d", 3},
                                {"progress_quiet_8h", 2},
                                {"progress_quiet_2h", 1},
                                {"progress_recent", 0}};
const RankTable reasonRanks{
    {"overdue", 3}, {"risk_escalated", 2}, {"imminent", 2}, {"due_day", 1}, {"stable_reason", 0}};

std::vector<std::string> pieces(std::string_view key) {
    std::vector<std::string> result(1);
    for (char c : key) {
        if (c == ':' || c == '=' || c == '|') {
            result.emplace_back();
        } else {
            result.back() += c;
        }
    }
    std::erase_if(result, [](const std::string& p) { return p.empty(); });
    return result;
}

std::array<int, 3> contextUrgency(std::string_view key) {
    std::array<int, 3> urgency{0, 0, 0};
    const std::array<const RankTable*, 3> tables{&deadlineRanks, &noProgressRanks, &reasonRanks};
    for (const std::string& piece : pieces(key)) {
        for (size_t place = 0; place < tables.size(); ++place) {
            for (const auto& [word, rank] : *tables[place]) {
                if (piece == word) urgency[place] = std::max(urgency[place], rank);
            }
        }
    }
    return urgency;
}

Timestamp recordTime(const AmbrelRecommendationRecord& record) {
    return record.presentedAt ? *record.presentedAt : record.createdAt;
}

bool isPresented(const AmbrelRecommendationRecord& record) {
    return record.deliveryState == AmbrelRecommendationDeliveryState::presented;
}

// The latest by record time; the earlier in the list on equal times.
template <class Accept>
const AmbrelRecommendationRecord* latest(const Records& records, Accept accept) {
    const AmbrelRecommendationRecord* best = nullptr;
    for (const AmbrelRecommendationRecord& record : records) {
        if (!isPresented(record) || !accept(record)) continue;
        if (!best || recordTime(record) > recordTime(*best)) best = &record;
    }
    return best;
}

std::set<std::u32string> characterPairs(const std::u32string& s) {
    std::set<std::u32string> pairs;
    for (size_t i = 0; i + 1 < s.size(); ++i) pairs.insert(s.substr(i, 2));
    return pairs;
}

bool isSameWork(std::string_view a, std::string_view b) {
    const std::u32string x = text::toUTF32(Policy::normalizedText(a));
    const std::u32string y = text::toUTF32(Policy::normalizedText(b));
    if (x.empty() || y.empty()) return false;
    if (x == y) return true;
    if (x.size() >= containmentLength && y.size() >= containmentLength &&
        (x.find(y) != std::u32string::npos || y.find(x) != std::u32string::npos)) {
        return true;
    }
    const auto px = characterPairs(x);
    const auto py = characterPairs(y);
    if (px.empty() || py.empty()) return false;
    size_t common = 0;
    for (const auto& pair : px) common += py.count(pair);
    return 2.0 * static_cast<double>(common) / static_cast<double>(px.size() + py.size()) >= titleSimilarity;
}

bool hasMaterialWorkStateChange(const AmbrelRecommendationRecord& record, const AmbrelSuggestion& card,
                                const Items& items) {
    const auto related = relatedWorkItems(card, items);
    if (related.empty()) return false;
    if (!record.currentProgress) return true;
    const std::string progress = Policy::normalizedText(*record.currentProgress);
    if (progress.empty()) return true;
    return std::ranges::none_of(related, [&](const ActiveWorkItem* item) {
        return Policy::normalizedText(item->currentMilestone) == progress;
    });
}

Cause cooldown(const AmbrelRecommendationRecord& record, Timestamp now) {
    return now.secondsSince(recordTime(record)) < Policy::sameWorkstreamCooldown ? Cause::duplicate
                                                                                 : Cause::firstDelivery;
}

Cause compared(const AmbrelRecommendationRecord& record, const AmbrelSuggestion& card, const Items& items,
               Timestamp now, bool restrictToCooldown) {
    if (record.reminderContextKey) {
        if (const auto key = Policy::reminderContextKey(card, items, now)) {
            const auto was = contextUrgency(*record.reminderContextKey);
            const auto is = contextUrgency(*key);
            for (size_t place = 0; place < is.size(); ++place) {
                if (is[place] > was[place]) return Cause::reminderContextChanged;
            }
        }
    }
    if (restrictToCooldown && card.kind == Kind::commitmentDue) {
        for (const ActiveWorkItem* item : relatedWorkItems(card, items)) {
            if (item->dueAt && item->dueAt->secondsSince(now) <= commitmentImminence) {
                return Cause::reminderContextChanged;
            }
        }
    }
    const auto fallback = [&] { return restrictToCooldown ? cooldown(record, now) : Cause::duplicate; };
    if (record.feedback == AmbrelSuggestionFeedback::notUseful) return fallback();
    if (card.kind == Kind::commitmentDue) return fallback();
    if (record.evidenceCutoffAt) {
        const auto evidence = Policy::latestEvidenceAt(card, items);
        if (evidence && *evidence > *record.evidenceCutoffAt) {
            if (hasMaterialWorkStateChange(record, card, items)) return Cause::newEvidence;
            return fallback();
        }
    }
    return fallback();
}

}  // namespace

std::string Policy::normalizedText(std::string_view text) { return text::lowercasedLettersAndNumbers(text); }

std::vector<std::string> Policy::stableKeys(const std::optional<std::string>& semanticKey) {
    std::vector<std::string> keys;
    if (!semanticKey) return keys;
    const size_t bar = semanticKey->find('|');
    if (bar == std::string::npos) return keys;
    std::string part;
    for (char c : semanticKey->substr(bar + 1) + ",") {
        if (c != ',') {
            part += c;
        } else if (!part.empty()) {
            keys.push_back(std::exchange(part, {}));
        }
    }
    return keys;
}

std::optional<DeadlineStage> Policy::deadlineStage(const ActiveWorkItem& item, Timestamp now) {
    if (!item.dueAt) return std::nullopt;
    const double d = item.dueAt->secondsSince(now);
    if (d < -7200) return DeadlineStage::overdue;
    if (d < 0) return DeadlineStage::recentlyOverdue;
    if (d <= 1800) return DeadlineStage::withinThirtyMinutes;
    if (d <= 7200) return DeadlineStage::withinTwoHours;
    if (d <= 86400) return DeadlineStage::withinDay;
    return DeadlineStage::future;
}

NoProgressStage Policy::noProgressStage(const ActiveWorkItem& item, Timestamp now) {
    const double q = now.secondsSince(item.lastMeaningfulActivityAt);
    if (q >= 259200) return NoProgressStage::threeDays;
    if (q >= 86400) return NoProgressStage::oneDay;
    if (q >= 28800) return NoProgressStage::eightHours;
    return NoProgressStage::recent;
}

const char* Policy::keyWord(DeadlineStage stage) {
    switch (stage) {
        case DeadlineStage::overdue:
            return "deadline_overdue";
        case DeadlineStage::recentlyOverdue:
            return "deadline_recently_overdue";
        case DeadlineStage::withinThirtyMinutes:
            return "deadline_within_30m";
        case DeadlineStage::withinTwoHours:
            return "deadline_within_2h";
        case DeadlineStage::withinDay:
            return "deadline_within_day";
        case DeadlineStage::future:
            break;
    }
    return "deadline_future";
}

const char* Policy::keyWord(NoProgressStage stage) {
    switch (stage) {
        case NoProgressStage::threeDays:
            return "progress_quiet_3d";
        case NoProgressStage::oneDay:
            return "progress_quiet_1d";
        case NoProgressStage::eightHours:
            return "progress_quiet_8h";
        case NoProgressStage::recent:
            break;
    }
    return "progress_recent";
}

std::string Policy::reasonSignal(const AmbrelSuggestion& card) {
    const std::string examined = text::lowercased(card.message + " " + card.reason);
    for (const Signal& signal : signals()) {
        for (std::string_view phrase : signal.phrases) {
            if (examined.find(phrase) != std::string::npos) return signal.word;
        }
    }
    return "stable_reason";
}

std::vector<std::string> Policy::relatedStableKeys(const AmbrelSuggestion& card, const Items& workItems) {
    std::vector<std::string> keys;
    for (const ActiveWorkItem* item : relatedWorkItems(card, workItems)) {
        if (!item->stableKey.empty()) keys.push_back(item->stableKey);
    }
    std::ranges::sort(keys);
    return keys;
}

std::optional<std::string> Policy::semanticKey(const AmbrelSuggestion& card, const Items& workItems) {
    if (!isKeyed(card.kind)) return std::nullopt;
    const auto keys = relatedStableKeys(card, workItems);
    if (keys.empty()) return std::nullopt;
    std::string key = std::string(rawValue(card.kind)) + "|";
    for (size_t i = 0; i < keys.size(); ++i) key += (i ? "," : "") + keys[i];
    return key;
}

std::optional<Timestamp> Policy::latestEvidenceAt(const AmbrelSuggestion& card, const Items& workItems) {
    std::optional<Timestamp> latestAt;
    for (const ActiveWorkItem* item : relatedWorkItems(card, workItems)) {
        if (!latestAt || item->lastMeaningfulActivityAt > *latestAt) latestAt = item->lastMeaningfulActivityAt;
    }
    return latestAt;
}

std::optional<std::string> Policy::reminderContextKey(const AmbrelSuggestion& card, const Items& workItems,
                                                      Timestamp now) {
    if (!isKeyed(card.kind)) return std::nullopt;
    auto related = relatedWorkItems(card, workItems);
    if (related.empty()) return std::nullopt;
    std::ranges::stable_sort(related, {},
                             [](const ActiveWorkItem* item) -> const std::string& { return item->stableKey; });
    const std::string signal = reasonSignal(card);
    std::string key;
    for (const ActiveWorkItem* item : related) {
        const auto stage = deadlineStage(*item, now);
        const std::string deadline = stage ? keyWord(*stage) : "no_deadline";
        std::string component;
        switch (card.kind) {
            case Kind::progressRisk:
                component =
                    deadline + ":" + keyWord(noProgressStage(*item, now)) + ":" + signal + ":" + rawValue(item->status);
                break;
            case Kind::waitingResolved:
                component = "waiting_resolved";
                break;
            case Kind::commitmentDue:
                component = stage ? deadline : signal;
                break;
            default:
                component = "next_step";
                break;
        }
        if (!key.empty()) key += "|";
        key += item->stableKey + "=" + component;
    }
    return key;
}

Cause Policy::repeatCause(const AmbrelSuggestion& card, const Items& workItems, const Records& records, Timestamp now) {
    if (const auto semantic = semanticKey(card, workItems)) {
        std::set<std::string> titles;
        for (const ActiveWorkItem* item : relatedWorkItems(card, workItems)) titles.insert(normalizedText(item->title));
        const auto* match = latest(records, [&](const AmbrelRecommendationRecord& r) {
            if (r.kind != card.kind) return false;
            if (r.semanticKey == semantic) return true;
            return r.relatedWorkItemTitle && titles.contains(normalizedText(*r.relatedWorkItemTitle));
        });
        if (match) return compared(*match, card, workItems, now, false);
    }
    const auto keyList = relatedStableKeys(card, workItems);
    const std::set<std::string> keys(keyList.begin(), keyList.end());
    std::vector<std::string> titles;
    for (const ActiveWorkItem* item : relatedWorkItems(card, workItems)) titles.push_back(item->title);
    if (keys.empty() && titles.empty()) return Cause::firstDelivery;
    const auto* sameWork = latest(records, [&](const AmbrelRecommendationRecord& r) {
        const std::set<std::string> recordKeys =
            r.relatedWorkItemStableKeys
                ? std::set<std::string>(r.relatedWorkItemStableKeys->begin(), r.relatedWorkItemStableKeys->end())
                : [&] {
                      const auto read = stableKeys(r.semanticKey);
                      return std::set<std::string>(read.begin(), read.end());
                  }();
        if (!keys.empty() && !recordKeys.empty()) return keys == recordKeys;
        if (!r.relatedWorkItemTitle) return false;
        return std::ranges::any_of(titles,
                                   [&](const std::string& t) { return isSameWork(*r.relatedWorkItemTitle, t); });
    });
    if (sameWork) return compared(*sameWork, card, workItems, now, true);
    return Cause::firstDelivery;
}

bool Policy::isDuplicate(const AmbrelSuggestion& card, const Items& workItems, const Records& records, Timestamp now) {
    return repeatCause(card, workItems, records, now) == Cause::duplicate;
}

std::optional<std::string> Policy::escalationReason(const AmbrelSuggestion& card, const Items& workItems,
                                                    Timestamp now) {
    const auto related = relatedWorkItems(card, workItems);
    std::optional<DeadlineStage> highest;
    for (const ActiveWorkItem* item : related) {
        const auto stage = deadlineStage(*item, now);
        if (stage && (!highest || *stage > *highest)) highest = stage;
    }
    if (highest && *highest != DeadlineStage::future) {
        switch (*highest) {
            case DeadlineStage::withinDay:
                return "距离截止时间已经不到一天，仍未看到新的进展。";
            case DeadlineStage::withinTwoHours:
                return "距离截止时间已经不到 2 小时，仍未看到新的进展。";
            case DeadlineStage::withinThirtyMinutes:
                return "距离截止时间已经不到 30 分钟，仍未看到新的进展。";
            case DeadlineStage::recentlyOverdue:
                return "这件事已经超过截止时间，仍未看到新的进展。";
            default:
                return "这件事已经逾期一段时间，仍未看到新的进展。";
        }
    }
    if (card.kind == Kind::progressRisk && !related.empty()) {
        NoProgressStage quiet = NoProgressStage::recent;
        for (const ActiveWorkItem* item : related) quiet = std::max(quiet, noProgressStage(*item, now));
        switch (quiet) {
            case NoProgressStage::eightHours:
                return "这个风险事项已经连续 8 小时没有新进展，值得再次关注。";
            case NoProgressStage::oneDay:
                return "这个风险事项已经超过一天没有新进展，建议重新确认阻塞点。";
            case NoProgressStage::threeDays:
                return "这个风险事项已经超过三天没有新进展，建议重新评估处理优先级。";
            case NoProgressStage::recent:
                break;
        }
    }
    const std::string signal = reasonSignal(card);
    if (signal == "overdue") return "这件事的提醒原因已经从临近截止变为逾期。";
    if (signal == "imminent") return "这件事已经更接近截止时间，值得再次提醒。";
    if (signal == "risk_escalated") return "这件事的风险程度已经上升，值得再次提醒。";
    if (signal == "due_day") return "这件事已经进入需要处理的时间窗口。";
    return std::nullopt;
}

}  // namespace quenby
