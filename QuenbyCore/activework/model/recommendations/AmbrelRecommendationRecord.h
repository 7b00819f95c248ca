#pragma once

// The durable memory of one suggestion card that the panel kept, queued or
// showed: its texts, the items it concerned, the keys by which a later card is
// recognised as the same recommendation, where its work can be reopened and
// the user's rating. Plain value, kept in the presentation state.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/AmbrelSuggestionKind.h"
#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

// How far delivery got; ordered saved < queued < presented.
enum class AmbrelRecommendationDeliveryState { saved, queued, presented };
QUENBY_JSON_ENUM(AmbrelRecommendationDeliveryState, {{AmbrelRecommendationDeliveryState::saved, "saved"},
                                                     {AmbrelRecommendationDeliveryState::queued, "queued"},
                                                     {AmbrelRecommendationDeliveryState::presented, "presented"}})

struct AmbrelRecommendationRecord {
    Uuid id;  // the card's
    StoredDate createdAt;  // the card's
    StoredDate updatedAt;
    AmbrelSuggestionKind kind = AmbrelSuggestionKind::nextStep;
    std::string title;
    std::string message;
    std::string reason;
    std::optional<std::string> relatedWorkItemTitle;
    std::optional<std::vector<std::string>> relatedWorkItemStableKeys;  // sorted, never empty when present
    std::optional<std::string> currentProgress;
    std::optional<std::string> semanticKey;
    std::optional<StoredDate> evidenceCutoffAt;
    std::optional<std::string> reminderContextKey;
    std::string source;  // the pipeline word
    AmbrelRecommendationDeliveryState deliveryState = AmbrelRecommendationDeliveryState::saved;
    std::optional<StoredDate> presentedAt;
    std::optional<AmbrelSuggestionFeedback> feedback;
    std::optional<WorkContextTarget> contextTarget;

    friend bool operator==(const AmbrelRecommendationRecord&, const AmbrelRecommendationRecord&) = default;
};

// Absent optionals are omitted; missing or null reads as absent. Throws
// DecodingError on a missing required key, a wrong type or an unknown word.
void to_json(Json& j, const AmbrelRecommendationRecord& v);
void from_json(const Json& j, AmbrelRecommendationRecord& v);

}  // namespace quenby
