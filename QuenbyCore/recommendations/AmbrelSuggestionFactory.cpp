#include "QuenbyCore/recommendations/AmbrelSuggestionFactory.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

using Status = ActiveWorkItemStatus;
using Scope = WorkSessionSuggestionScope;

constexpr double nearDueInterval = 86400;

bool isNearDue(const ActiveWorkItem& item, Timestamp now) {
    return item.dueAt && *item.dueAt <= now.addingSeconds(nearDueInterval);
}

bool isBriefingEligible(const ActiveWorkItem& item, Timestamp now) {
    return item.status != Status::waiting || isNearDue(item, now);
}

// The focus class: lower comes first.
int priority(const ActiveWorkItem& item, Timestamp now) {
    if (item.status == Status::atRisk) return 1;
    if (isNearDue(item, now)) return 2;
    if (item.status == Status::paused) return 3;
    if (item.status == Status::progressing || item.status == Status::toResume) return 4;
    if (item.status == Status::shelved) return 5;
    return 6;
}

bool precedes(const ActiveWorkItem& a, const ActiveWorkItem& b, Timestamp now) {
    const int pa = priority(a, now);
    const int pb = priority(b, now);
    if (pa != pb) return pa < pb;
    if (a.lastMeaningfulActivityAt != b.lastMeaningfulActivityAt) {
        return a.lastMeaningfulActivityAt > b.lastMeaningfulActivityAt;
    }
    return a.confidence > b.confidence;
}

std::vector<ActiveWorkItem> selectedFocuses(Scope scope, const std::vector<ActiveWorkItem>& workItems, Timestamp now) {
    std::vector<ActiveWorkItem> eligible = ActiveWorkOrganizationPolicy::following(workItems, {});
    std::erase_if(eligible, [&](const ActiveWorkItem& item) { return !isBriefingEligible(item, now); });
    if (scope == Scope::breakpointResume) {
        std::ranges::stable_sort(eligible, [&](const ActiveWorkItem& a, const ActiveWorkItem& b) {
            if (a.lastMeaningfulActivityAt != b.lastMeaningfulActivityAt) {
                return a.lastMeaningfulActivityAt > b.lastMeaningfulActivityAt;
            }
            return precedes(a, b, now);
        });
        if (eligible.size() > 1) eligible.resize(1);
        return eligible;
    }
    std::ranges::stable_sort(eligible,
                             [&](const ActiveWorkItem& a, const ActiveWorkItem& b) { return precedes(a, b, now); });
    std::vector<ActiveWorkItem> kept;
    for (ActiveWorkItem& item : eligible) {
        const bool repeated = std::ranges::any_of(
            kept, [&](const ActiveWorkItem& k) { return k.id == item.id || k.stableKey == item.stableKey; });
        if (!repeated) kept.push_back(std::move(item));
    }
    return kept;
}

std::string message(const ActiveWorkItem& item, const std::string& milestone) {
    const std::string title = text::trimmed(item.title);
    switch (item.status) {
        case Status::waiting:
            return "建议确认「" + title + "」有没有新进展：" + milestone;
        case Status::atRisk:
            return "建议先看一下「" + title + "」：" + milestone;
        case Status::shelved:
            return "已搁置";
        case Status::progressing:
        case Status::toResume:
        case Status::paused:
            break;
    }
    return "建议先接上「" + title + "」：" + milestone;
}

// Whole units, halves away from zero, at least `least`. A duration that is not
// a finite non-negative number counts as none.
long long roundedAtLeast(double seconds, double unit, long long least) {
    if (!std::isfinite(seconds) || seconds < 0) return least;
    return std::max(least, static_cast<long long>(std::round(seconds / unit)));
}

AmbrelSuggestion makeSuggestion(Scope scope, const ActiveWorkItem& focus, double inactiveDuration,
                                Timestamp createdAt) {
    AmbrelSuggestion card;
    card.id = Uuid::random();
    card.createdAt = createdAt;
    card.kind = suggestionKind(scope);
    card.message = message(focus, text::trimmed(focus.currentMilestone));
    switch (scope) {
        case Scope::workdayStart:
            card.title = "先看看之前留下的工作";
            card.reason = "这是之前留下、仍需要继续的一件事。";
            break;
        case Scope::longResume:
            card.title = "回来继续";
            card.reason = inactiveDuration >= 3600
                              ? "你离开约 " + std::to_string(roundedAtLeast(inactiveDuration, 3600, 1)) +
                                    " 小时，先接回最近的未完事项。"
                              : "你离开约 " + std::to_string(roundedAtLeast(inactiveDuration, 60, 30)) +
                                    " 分钟，先接回最近的未完事项。";
            break;
        case Scope::breakpointResume:
            card.title = "继续之前的工作";
            card.reason = "你离开约 " + std::to_string(roundedAtLeast(inactiveDuration, 60, 12)) +
                          " 分钟，可以从离开前正在做的事情继续。";
            break;
    }
    card.relatedWorkItemIDs = {focus.id};
    // Every citation, repeats included: the card lists what the item cites.
    for (const ActiveWorkEvidence& evidence : focus.evidence) card.evidenceMemoryIDs.push_back(evidence.memoryID);
    return card;
}

}  // namespace

std::vector<AmbrelSuggestion> AmbrelSuggestionFactory::makeCandidates(Scope scope,
                                                                      const std::vector<ActiveWorkItem>& workItems,
                                                                      double inactiveDuration, Timestamp createdAt) {
    std::vector<AmbrelSuggestion> cards;
    for (const ActiveWorkItem& focus : selectedFocuses(scope, workItems, createdAt)) {
        cards.push_back(makeSuggestion(scope, focus, inactiveDuration, createdAt));
    }
    return cards;
}

std::optional<AmbrelSuggestion> AmbrelSuggestionFactory::make(Scope scope, const std::vector<ActiveWorkItem>& workItems,
                                                              double inactiveDuration, Timestamp createdAt) {
    auto cards = makeCandidates(scope, workItems, inactiveDuration, createdAt);
    if (cards.empty()) return std::nullopt;
    return std::move(cards.front());
}

}  // namespace quenby
