#include "QuenbyCore/activework/model/ActiveWorkItemDisposition.h"

namespace quenby {

std::string displayName(ActiveWorkItemDispositionKind kind) {
    return kind == ActiveWorkItemDispositionKind::completed ? "已完成" : "不重要";
}

ActiveWorkItemDispositionKind dispositionKind(ActiveWorkItemUserIntent intent) {
    return intent == ActiveWorkItemUserIntent::completed ? ActiveWorkItemDispositionKind::completed
                                                         : ActiveWorkItemDispositionKind::notAnItem;
}

std::string ActiveWorkItemDisposition::inferenceAction() const {
    return userIntent ? rawValue(*userIntent) : rawValue(kind);
}

void to_json(Json& j, const ActiveWorkItemDisposition& v) {
    j = Json::object();
    json::put(j, "stableKey", v.stableKey);
    json::put(j, "itemID", v.itemID);
    json::put(j, "title", v.title);
    json::put(j, "kind", v.kind);
    json::put(j, "createdAt", v.createdAt);
    json::put(j, "evidenceCutoffAt", v.evidenceCutoffAt);
    json::putOptional(j, "userIntent", v.userIntent);
    json::putOptional(j, "sourceSuggestionID", v.sourceSuggestionID);
    json::putOptional(j, "actionID", v.actionID);
}

void from_json(const Json& j, ActiveWorkItemDisposition& v) {
    v.stableKey = json::require<std::string>(j, "stableKey");
    v.itemID = json::require<Uuid>(j, "itemID");
    v.title = json::require<std::string>(j, "title");
    v.kind = json::require<ActiveWorkItemDispositionKind>(j, "kind");
    v.createdAt = json::require<StoredDate>(j, "createdAt");
    v.evidenceCutoffAt = json::require<StoredDate>(j, "evidenceCutoffAt");
    v.userIntent = json::optional<ActiveWorkItemUserIntent>(j, "userIntent");
    v.sourceSuggestionID = json::optional<Uuid>(j, "sourceSuggestionID");
    v.actionID = json::optional<Uuid>(j, "actionID");
}

}  // namespace quenby
