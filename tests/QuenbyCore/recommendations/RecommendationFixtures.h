#pragma once

// Small builders for the recommendation policy tests.

#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"

namespace quenby::testing {

inline Timestamp at(int64_t seconds) {
    return Timestamp::fromWholeUnixSeconds(seconds);
}

// A fixed "now" far from the epoch.
inline constexpr int64_t kNow = 1'800'000'000;

inline ActiveWorkItem workItem(std::string key, ActiveWorkItemStatus status = ActiveWorkItemStatus::progressing,
                               int64_t activity = kNow - 600) {
    ActiveWorkItem i;
    i.id = Uuid::random();
    i.stableKey = key;
    i.title = "Title " + key;
    i.status = status;
    i.currentMilestone = "milestone " + key;
    i.lastMeaningfulActivityAt = at(activity);
    i.confidence = 0.5;
    return i;
}

inline AmbrelSuggestion card(AmbrelSuggestionKind kind, std::vector<Uuid> related, std::string message = "m",
                             std::string reason = "r") {
    AmbrelSuggestion s;
    s.id = Uuid::random();
    s.createdAt = at(kNow);
    s.kind = kind;
    s.title = "t";
    s.message = std::move(message);
    s.reason = std::move(reason);
    s.relatedWorkItemIDs = std::move(related);
    s.evidenceMemoryIDs = {Uuid::random()};
    return s;
}

}  // namespace quenby::testing
