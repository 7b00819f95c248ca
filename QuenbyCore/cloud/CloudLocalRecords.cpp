#include "QuenbyCore/cloud/CloudLocalRecords.h"

#include "QuenbyCore/cloud/CloudJSON.h"

namespace quenby {

CloudLocalSettings CloudLocalSettings::fresh() {
    CloudLocalSettings settings;
    settings.installationId = Uuid::random();
    settings.workspaceId = Uuid::random();
    return settings;
}

CloudCredentials decodeCloudCredentials(std::string_view bytes) {
    Json item;
    try {
        item = parseJSON(bytes);
    } catch (const DecodingError&) {
        throw DecodingError("malformed session item");
    }
    return json::decodeValue<CloudCredentials>(item, {});
}

void to_json(Json& j, const CloudConsent& v) {
    CloudJSONWriter w(CloudJSONForm::local);
    w.put("id", v.id);
    w.put("userId", v.userId);
    w.put("deviceId", v.deviceId);
    w.put("privacyVersion", v.privacyVersion);
    w.put("inferenceScope", v.inferenceScope);
    j = w.take();
}

void from_json(const Json& j, CloudConsent& v) {
    const CloudJSONReader r(j, CloudJSONForm::local);
    v.id = r.require<Uuid>("id");
    v.userId = r.require<Uuid>("userId");
    v.deviceId = r.require<Uuid>("deviceId");
    v.privacyVersion = r.require<std::string>("privacyVersion");
    v.inferenceScope = r.require<std::string>("inferenceScope");
}

void to_json(Json& j, const CloudLocalSettings& v) {
    CloudJSONWriter w(CloudJSONForm::local);
    w.put("mode", v.mode);
    w.putOptional("endpoint", v.endpoint);
    w.put("installationId", v.installationId);
    w.put("workspaceId", v.workspaceId);
    w.putOptional("consent", v.consent);
    w.putOptional("verifiedAt", v.verifiedAt);
    w.put("sessionCleared", v.sessionCleared);
    j = w.take();
}

void from_json(const Json& j, CloudLocalSettings& v) {
    const CloudJSONReader r(j, CloudJSONForm::local);
    v.mode = r.require<ModelExecutionMode>("mode");
    v.endpoint = r.optional<std::string>("endpoint");
    v.installationId = r.require<Uuid>("installationId");
    v.workspaceId = r.require<Uuid>("workspaceId");
    v.consent = r.optional<CloudConsent>("consent");
    v.verifiedAt = r.optional<Timestamp>("verifiedAt");
    v.sessionCleared = r.require<bool>("sessionCleared");
}

void to_json(Json& j, const CloudCredentials& v) {
    CloudJSONWriter w(CloudJSONForm::local);
    w.put("accessToken", v.accessToken);
    w.put("refreshToken", v.refreshToken);
    w.put("accessExpiresAt", v.accessExpiresAt);
    w.put("refreshExpiresAt", v.refreshExpiresAt);
    w.put("userId", v.userId);
    w.put("deviceId", v.deviceId);
    w.put("accountLabel", v.accountLabel);
    j = w.take();
}

void from_json(const Json& j, CloudCredentials& v) {
    const CloudJSONReader r(j, CloudJSONForm::local);
    v.accessToken = r.require<std::string>("accessToken");
    v.refreshToken = r.require<std::string>("refreshToken");
    v.accessExpiresAt = r.require<Timestamp>("accessExpiresAt");
    v.refreshExpiresAt = r.require<Timestamp>("refreshExpiresAt");
    v.userId = r.require<Uuid>("userId");
    v.deviceId = r.require<Uuid>("deviceId");
    v.accountLabel = r.require<std::string>("accountLabel");
}

}  // namespace quenby
