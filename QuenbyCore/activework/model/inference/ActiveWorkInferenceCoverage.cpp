#include "QuenbyCore/activework/model/inference/ActiveWorkInferenceCoverage.h"

namespace quenby {

namespace {
using Versions = std::map<std::string, std::string>;
}

void to_json(Json& j, const ActiveWorkInferenceCoverage::Receipt& v) {
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "committedAt", v.committedAt);
    json::put(j, "promptSHA256", v.promptSHA256);
    json::put(j, "promptCharacters", v.promptCharacters);
    json::put(j, "suppliedVersions", v.suppliedVersions);
    json::put(j, "suppliedContentSHA256", v.suppliedContentSHA256);
    json::put(j, "providerRequestCount", v.providerRequestCount);
    json::put(j, "bootstrap", v.bootstrap);
}

void from_json(const Json& j, ActiveWorkInferenceCoverage::Receipt& v) {
    v.id = json::require<Uuid>(j, "id");
    v.committedAt = json::require<StoredDate>(j, "committedAt");
    v.promptSHA256 = json::require<std::string>(j, "promptSHA256");
    v.promptCharacters = json::require<int64_t>(j, "promptCharacters");
    v.suppliedVersions = json::require<Versions>(j, "suppliedVersions");
    v.suppliedContentSHA256 = json::require<Versions>(j, "suppliedContentSHA256");
    v.providerRequestCount = json::require<int64_t>(j, "providerRequestCount");
    v.bootstrap = json::require<bool>(j, "bootstrap");
}

void to_json(Json& j, const ActiveWorkInferenceCoverage& v) {
    j = Json::object();
    json::put(j, "policyVersion", v.policyVersion);
    json::put(j, "generation", v.generation);
    json::put(j, "archiveVersions", v.archiveVersions);
    json::put(j, "reviewedVersions", v.reviewedVersions);
    json::put(j, "unresolvedByKey", v.unresolvedByKey);
    json::put(j, "feedbackFingerprint", v.feedbackFingerprint);
    json::put(j, "latestObservationFingerprint", v.latestObservationFingerprint);
    json::putOptional(j, "receipt", v.receipt);
    json::putOptional(j, "markerReviews", v.markerReviews);
}

void from_json(const Json& j, ActiveWorkInferenceCoverage& v) {
    v.policyVersion = json::require<int64_t>(j, "policyVersion");
    v.generation = json::require<int64_t>(j, "generation");
    v.archiveVersions = json::require<Versions>(j, "archiveVersions");
    v.reviewedVersions = json::require<Versions>(j, "reviewedVersions");
    v.unresolvedByKey = json::require<std::map<std::string, std::vector<Uuid>>>(j, "unresolvedByKey");
    v.feedbackFingerprint = json::require<std::string>(j, "feedbackFingerprint");
    v.latestObservationFingerprint = json::require<std::string>(j, "latestObservationFingerprint");
    v.receipt = json::optional<ActiveWorkInferenceCoverage::Receipt>(j, "receipt");
    v.markerReviews = json::optional<std::map<std::string, WorkMarkerReview>>(j, "markerReviews");
}

}  // namespace quenby
