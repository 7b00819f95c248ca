#include "QuenbyCore/activework/model/inference/ActiveWorkObservationEvidence.h"

#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

ActiveWorkObservationEvidence ActiveWorkObservationEvidence::make(ActiveWorkObservationReference reference,
                                                                  std::string quote, Timestamp observedAt) {
    std::string digest = sha256Hex(quote);
    return ActiveWorkObservationEvidence{std::move(reference), std::move(quote), std::move(digest), observedAt};
}

void to_json(Json& j, const ActiveWorkObservationReference& v) {
    j = Json::object();
    json::put(j, "source_event_ids", v.sourceEventIDs);
    json::put(j, "field", v.field);
}

void from_json(const Json& j, ActiveWorkObservationReference& v) {
    v.sourceEventIDs = json::require<std::vector<std::string>>(j, "source_event_ids");
    v.field = json::require<std::string>(j, "field");
}

void to_json(Json& j, const ActiveWorkObservationEvidence& v) {
    j = Json::object();
    json::put(j, "reference", v.reference);
    json::put(j, "quote", v.quote);
    json::put(j, "fieldSHA256", v.fieldSHA256);
    json::put(j, "observedAt", v.observedAt);
}

void from_json(const Json& j, ActiveWorkObservationEvidence& v) {
    v.reference = json::require<ActiveWorkObservationReference>(j, "reference");
    v.quote = json::require<std::string>(j, "quote");
    v.fieldSHA256 = json::require<std::string>(j, "fieldSHA256");
    v.observedAt = json::require<StoredDate>(j, "observedAt");
}

}  // namespace quenby
