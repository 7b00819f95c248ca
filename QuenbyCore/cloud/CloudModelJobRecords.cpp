#include "QuenbyCore/cloud/CloudModelJobRecords.h"

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudJSON.h"
#include "QuenbyCore/cloud/CloudModelJobConstants.h"

namespace quenby {

CloudJobPayload CloudJobPayload::of(const CloudJournalRecord& record) {
    if (!record.prompt) throw CloudServiceError::recoveryUnavailable();
    CloudJobPayload payload;
    payload.intentId = record.intentId;
    payload.attemptIndex = record.attemptIndex;
    payload.parentJobId = record.parentJobId;
    payload.workspaceId = record.workspaceId;
    payload.consentId = record.consentId;
    payload.purpose = record.purpose;
    payload.promptVersion = record.promptVersion;
    payload.outputContractVersion = std::string(cloud_jobs::kOutputContractVersion);
    payload.sourceVersion = record.sourceVersion;
    payload.prompt = *record.prompt;
    return payload;
}

bool CloudJob::isPending() const {
    return status == cloud_jobs::status::kQueued || status == cloud_jobs::status::kDispatching;
}

void to_json(Json& j, const CloudJobPayload& v) {
    CloudJSONWriter w(CloudJSONForm::reply);
    w.put("intentId", v.intentId);
    w.put("attemptIndex", v.attemptIndex);
    w.putOptional("parentJobId", v.parentJobId);
    w.put("workspaceId", v.workspaceId);
    w.put("consentId", v.consentId);
    w.put("purpose", v.purpose);
    w.put("promptVersion", v.promptVersion);
    w.put("outputContractVersion", v.outputContractVersion);
    w.put("sourceVersion", v.sourceVersion);
    w.put("prompt", v.prompt);
    j = w.take();
}

void from_json(const Json& j, CloudJobPayload& v) {
    const CloudJSONReader r(j, CloudJSONForm::reply);
    v.intentId = r.require<Uuid>("intentId");
    v.attemptIndex = r.require<int64_t>("attemptIndex");
    v.parentJobId = r.optional<Uuid>("parentJobId");
    v.workspaceId = r.require<Uuid>("workspaceId");
    v.consentId = r.require<Uuid>("consentId");
    v.purpose = r.require<ModelPurpose>("purpose");
    v.promptVersion = r.require<std::string>("promptVersion");
    v.outputContractVersion = r.require<std::string>("outputContractVersion");
    v.sourceVersion = r.require<std::string>("sourceVersion");
    v.prompt = r.require<std::string>("prompt");
}

void to_json(Json& j, const CloudJob& v) {
    CloudJSONWriter w(CloudJSONForm::reply);
    w.put("jobId", v.jobId);
    w.put("intentId", v.intentId);
    w.put("status", v.status);
    w.putOptional("errorCode", v.errorCode);
    w.put("safeRetry", v.safeRetry);
    w.put("model", v.model);
    w.putOptional("providerModel", v.providerModel);
    w.put("provider", v.provider);
    w.put("sourceVersion", v.sourceVersion);
    w.put("resultAvailable", v.resultAvailable);
    w.put("resultAcknowledged", v.resultAcknowledged);
    w.putOptional("content", v.content);
    j = w.take();
}

void from_json(const Json& j, CloudJob& v) {
    const CloudJSONReader r(j, CloudJSONForm::reply);
    v.jobId = r.require<Uuid>("jobId");
    v.intentId = r.require<Uuid>("intentId");
    v.status = r.require<std::string>("status");
    v.errorCode = r.optional<std::string>("errorCode");
    v.safeRetry = r.require<bool>("safeRetry");
    v.model = r.require<std::string>("model");
    v.providerModel = r.optional<std::string>("providerModel");
    v.provider = r.require<std::string>("provider");
    v.sourceVersion = r.require<std::string>("sourceVersion");
    v.resultAvailable = r.require<bool>("resultAvailable");
    v.resultAcknowledged = r.require<bool>("resultAcknowledged");
    v.content = r.optional<std::string>("content");
}

}  // namespace quenby
