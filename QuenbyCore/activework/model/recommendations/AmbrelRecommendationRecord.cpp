#include "QuenbyCore/activework/model/recommendations/AmbrelRecommendationRecord.h"

namespace quenby {

void to_json(Json& j, const AmbrelRecommendationRecord& v) {
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "createdAt", v.createdAt);
    json::put(j, "updatedAt", v.updatedAt);
    json::put(j, "kind", v.kind);
    json::put(j, "title", v.title);
    json::put(j, "message", v.message);
    json::put(j, "reason", v.reason);
    json::putOptional(j, "relatedWorkItemTitle", v.relatedWorkItemTitle);
    json::putOptional(j, "relatedWorkItemStableKeys", v.relatedWorkItemStableKeys);
    json::putOptional(j, "currentProgress", v.currentProgress);
    json::putOptional(j, "semanticKey", v.semanticKey);
    json::putOptional(j, "evidenceCutoffAt", v.evidenceCutoffAt);
    json::putOptional(j, "reminderContextKey", v.reminderContextKey);
    json::put(j, "source", v.source);
    json::put(j, "deliveryState", v.deliveryState);
    json::putOptional(j, "presentedAt", v.presentedAt);
    json::putOptional(j, "feedback", v.feedback);
    json::putOptional(j, "contextTarget", v.contextTarget);
}

void from_json(const Json& j, AmbrelRecommendationRecord& v) {
    v.id = json::require<Uuid>(j, "id");
    v.createdAt = json::require<StoredDate>(j, "createdAt");
    v.updatedAt = json::require<StoredDate>(j, "updatedAt");
    v.kind = json::require<AmbrelSuggestionKind>(j, "kind");
    v.title = json::require<std::string>(j, "title");
    v.message = json::require<std::string>(j, "message");
    v.reason = json::require<std::string>(j, "reason");
    v.relatedWorkItemTitle = json::optional<std::string>(j, "relatedWorkItemTitle");
    v.relatedWorkItemStableKeys = json::optional<std::vector<std::string>>(j, "relatedWorkItemStableKeys");
    v.currentProgress = json::optional<std::string>(j, "currentProgress");
    v.semanticKey = json::optional<std::string>(j, "semanticKey");
    v.evidenceCutoffAt = json::optional<StoredDate>(j, "evidenceCutoffAt");
    v.reminderContextKey = json::optional<std::string>(j, "reminderContextKey");
    v.source = json::require<std::string>(j, "source");
    v.deliveryState = json::require<AmbrelRecommendationDeliveryState>(j, "deliveryState");
    v.presentedAt = json::optional<StoredDate>(j, "presentedAt");
    v.feedback = json::optional<AmbrelSuggestionFeedback>(j, "feedback");
    v.contextTarget = json::optional<WorkContextTarget>(j, "contextTarget");
}

}  // namespace quenby
