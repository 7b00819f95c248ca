#include "QuenbyCore/activework/model/recommendations/AmbrelRecommendationTrace.h"

namespace quenby {

void to_json(Json& j, const AmbrelRecommendationTrace& v) {
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "createdAt", v.createdAt);
    json::put(j, "source", v.source);
    json::putOptional(j, "suggestionID", v.suggestionID);
    json::putOptional(j, "kind", v.kind);
    json::put(j, "outcome", v.outcome);
    json::put(j, "reason", v.reason);
}

void from_json(const Json& j, AmbrelRecommendationTrace& v) {
    v.id = json::require<Uuid>(j, "id");
    v.createdAt = json::require<StoredDate>(j, "createdAt");
    v.source = json::require<std::string>(j, "source");
    v.suggestionID = json::optional<Uuid>(j, "suggestionID");
    v.kind = json::optional<AmbrelSuggestionKind>(j, "kind");
    v.outcome = json::require<AmbrelRecommendationTraceOutcome>(j, "outcome");
    v.reason = json::require<std::string>(j, "reason");
}

}  // namespace quenby
