#pragma once

// How a new suggestion card relates to the recommendations already presented.
// A classification of the repeat rules; never stored.

#include "QuenbyCore/foundation/Json.h"

namespace quenby {

enum class AmbrelRecommendationRepeatCause { firstDelivery, duplicate, newEvidence, reminderContextChanged };
QUENBY_JSON_ENUM(AmbrelRecommendationRepeatCause,
                 {{AmbrelRecommendationRepeatCause::firstDelivery, "first_delivery"},
                  {AmbrelRecommendationRepeatCause::duplicate, "duplicate"},
                  {AmbrelRecommendationRepeatCause::newEvidence, "new_evidence"},
                  {AmbrelRecommendationRepeatCause::reminderContextChanged, "reminder_context_changed"}})

}  // namespace quenby
