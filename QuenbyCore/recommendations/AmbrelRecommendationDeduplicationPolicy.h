#pragma once

// Whether a new suggestion card repeats a recommendation the user was already
// shown, and whether such a repeat is justified: the keys a record keeps to
// recognise the same recommendation, the classification of a card against the
// presented records, and the sentence that explains a repeated reminder.
// Pure functions; never fail.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/activework/model/recommendations/AmbrelRecommendationRecord.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/recommendations/AmbrelRecommendationRepeatCause.h"

namespace quenby {

// How close an item's due time is; higher is more urgent.
enum class DeadlineStage {
    future = 0,
    withinDay = 1,
    withinTwoHours = 2,
    withinThirtyMinutes = 3,
    recentlyOverdue = 4,
    overdue = 5
};
// How long an item has been quiet; higher is longer.
enum class NoProgressStage { recent = 0, eightHours = 1, oneDay = 2, threeDays = 3 };

struct AmbrelRecommendationDeduplicationPolicy {
    // Within this time a card about the same work as a presented record of
    // another recommendation counts as a duplicate.
    static constexpr double sameWorkstreamCooldown = 5400;

    // Stable keys of the card's related items, empty ones dropped, sorted.
    static std::vector<std::string> relatedStableKeys(const AmbrelSuggestion& card,
                                                      const std::vector<ActiveWorkItem>& workItems);
    // "kind|key,key" for the keyed kinds with related items.
    static std::optional<std::string> semanticKey(const AmbrelSuggestion& card,
                                                  const std::vector<ActiveWorkItem>& workItems);
    // The latest meaningful activity among the related items.
    static std::optional<Timestamp> latestEvidenceAt(const AmbrelSuggestion& card,
                                                     const std::vector<ActiveWorkItem>& workItems);
    // "key=component|key=component" describing how urgent the reminder is now.
    static std::optional<std::string> reminderContextKey(const AmbrelSuggestion& card,
                                                         const std::vector<ActiveWorkItem>& workItems, Timestamp now);
    static AmbrelRecommendationRepeatCause repeatCause(const AmbrelSuggestion& card,
                                                       const std::vector<ActiveWorkItem>& workItems,
                                                       const std::vector<AmbrelRecommendationRecord>& records,
                                                       Timestamp now);
    static bool isDuplicate(const AmbrelSuggestion& card, const std::vector<ActiveWorkItem>& workItems,
                            const std::vector<AmbrelRecommendationRecord>& records, Timestamp now);
    // Why a repeated reminder is shown again, from the card and items alone.
    static std::optional<std::string> escalationReason(const AmbrelSuggestion& card,
                                                       const std::vector<ActiveWorkItem>& workItems, Timestamp now);

    static std::optional<DeadlineStage> deadlineStage(const ActiveWorkItem& item, Timestamp now);
    static NoProgressStage noProgressStage(const ActiveWorkItem& item, Timestamp now);
    static const char* keyWord(DeadlineStage stage);
    static const char* keyWord(NoProgressStage stage);
    // "overdue", "risk_escalated", "imminent", "due_day" or "stable_reason".
    static std::string reasonSignal(const AmbrelSuggestion& card);
    // The stable keys written in a semantic key: after the first "|", split
    // at ",", empty parts dropped.
    static std::vector<std::string> stableKeys(const std::optional<std::string>& semanticKey);
    // Lower case without anything that is neither a letter nor a number.
    static std::string normalizedText(std::string_view text);
};

}  // namespace quenby
