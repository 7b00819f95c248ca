#include "QuenbyCore/agents/ModelRequest.h"

#include <utility>

#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

ModelRequest ModelRequest::repairing(std::string newPrompt, std::optional<CloudRepairContext> context) const {
    ModelRequest copy = *this;
    copy.prompt = std::move(newPrompt);
    copy.repair = std::move(context);
    return copy;
}

std::string ModelRequest::digest(std::string_view bytes) { return sha256Hex(bytes); }

void to_json(Json& j, const CloudRepairContext& c) {
    j = Json::object();
    json::put(j, "intentId", c.intentId);
    json::put(j, "parentJobId", c.parentJobId);
    json::put(j, "sourceVersion", c.sourceVersion);
    json::put(j, "consentId", c.consentId);
}

void from_json(const Json& j, CloudRepairContext& c) {
    c.intentId = json::require<std::string>(j, "intentId");
    c.parentJobId = json::require<std::string>(j, "parentJobId");
    c.sourceVersion = json::require<std::string>(j, "sourceVersion");
    c.consentId = json::require<std::string>(j, "consentId");
}

void to_json(Json& j, const ModelRequest& r) {
    j = Json::object();
    j["purpose"] = rawValue(r.purpose);
    json::put(j, "operationID", r.operationID);
    json::put(j, "sourceVersion", r.sourceVersion);
    json::put(j, "prompt", r.prompt);
    json::put(j, "promptVersion", r.promptVersion);
    json::putOptional(j, "repair", r.repair);
}

void from_json(const Json& j, ModelRequest& r) {
    r.purpose = json::require<ModelPurpose>(j, "purpose");
    r.operationID = json::require<std::string>(j, "operationID");
    r.sourceVersion = json::require<std::string>(j, "sourceVersion");
    r.prompt = json::require<std::string>(j, "prompt");
    r.promptVersion = json::require<std::string>(j, "promptVersion");
    r.repair = json::optional<CloudRepairContext>(j, "repair");
}

}  // namespace quenby
