#include "support/FakeCloudServiceAccount.h"

namespace quenby::testing {

Json capabilitiesBody() {
    return Json{
        {"privacy_version", "privacy-3"}, {"inference_scope", "cn-mainland"}, {"destination", "bailian-beijing"},
        {"model", "qwen-plus"},           {"dispatch_enabled", true},         {"worker_available", true},
        {"development_only", false},      {"max_prompt_utf8_bytes", 4096},    {"payment_provider", "disabled"}};
}

Json entitlementBody(int64_t available, const std::string& status) {
    return Json{{"id", Uuid::random().string()},
                {"source", "trial"},
                {"starts_at", "2020-01-01T00:00:00Z"},
                {"ends_at", "2099-01-01T00:00:00Z"},
                {"granted_units", 1000},
                {"spent_units", 0},
                {"reserved_units", 0},
                {"status", status},
                {"available_units", available}};
}

Json meBody(const Uuid& user, const Uuid& device, int64_t units) {
    return Json{{"user_id", user.string()},
                {"device_id", device.string()},
                {"entitlements", Json::array({entitlementBody(units)})},
                {"devices", Json::array()}};
}

ScriptedReply challengeReply(const Uuid& challengeId) {
    return FakeCloudService::ok(Json{{"challenge_id", challengeId.string()}}.dump());
}

ScriptedReply signedInReply(const std::string& accessToken, const std::string& refreshToken, const Uuid& user,
                            const std::optional<Uuid>& device, int64_t expiresIn, int64_t refreshExpiresIn) {
    Json body{{"access_token", accessToken},
              {"refresh_token", refreshToken},
              {"expires_in", expiresIn},
              {"refresh_expires_in", refreshExpiresIn},
              {"user_id", user.string()}};
    if (device) body["device_id"] = device->string();
    return FakeCloudService::ok(body.dump());
}

ScriptedReply loggedOutReply() {
    return FakeCloudService::ok(R"({"logged_out":true})");
}

ScriptedReply consentGrantedReply(const Uuid& consentId) {
    return FakeCloudService::ok(Json{{"consent_id", consentId.string()}}.dump());
}

ScriptedReply consentRevokedReply() {
    return FakeCloudService::ok(R"({"revoked":true})");
}

void serveAccount(FakeCloudService& cloud, const Uuid& user, const Uuid& device, const Json& capabilities,
                  int64_t units) {
    cloud.on("GET", "v1/service-capabilities", FakeCloudService::ok(capabilities.dump()));
    cloud.on("GET", "v1/me", FakeCloudService::ok(meBody(user, device, units).dump()));
}

}  // namespace quenby::testing
