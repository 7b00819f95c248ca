#pragma once

// One logged scheduling decision of the panel: a card was scheduled, shown,
// suppressed or expired, and why. Plain value, kept in the presentation state.

#include <optional>
#include <string>

#include "QuenbyCore/activework/model/AmbrelSuggestionKind.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

enum class AmbrelRecommendationTraceOutcome { scheduled, presented, suppressed, expired };
QUENBY_JSON_ENUM(AmbrelRecommendationTraceOutcome, {{AmbrelRecommendationTraceOutcome::scheduled, "scheduled"},
                                                    {AmbrelRecommendationTraceOutcome::presented, "presented"},
                                                    {AmbrelRecommendationTraceOutcome::suppressed, "suppressed"},
                                                    {AmbrelRecommendationTraceOutcome::expired, "expired"}})

struct AmbrelRecommendationTrace {
    Uuid id;
    StoredDate createdAt;
    std::string source;
    std::optional<Uuid> suggestionID;  // absent when no card was concerned
    std::optional<AmbrelSuggestionKind> kind;
    AmbrelRecommendationTraceOutcome outcome = AmbrelRecommendationTraceOutcome::scheduled;
    std::string reason;  // the deciding rule's snake-case word

    friend bool operator==(const AmbrelRecommendationTrace&, const AmbrelRecommendationTrace&) = default;
};

// Throws DecodingError on a missing required key, a wrong type or an unknown word.
void to_json(Json& j, const AmbrelRecommendationTrace& v);
void from_json(const Json& j, AmbrelRecommendationTrace& v);

}  // namespace quenby
