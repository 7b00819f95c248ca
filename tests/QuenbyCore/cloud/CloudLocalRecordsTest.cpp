#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "QuenbyCore/cloud/CloudJSON.h"
#include "QuenbyCore/cloud/CloudLocalRecords.h"
#include "QuenbyCore/cloud/CloudRecordTestSupport.h"

namespace quenby {
namespace {

const Uuid kUser = *Uuid::parse("0F8E4C2A-1B3D-4E5F-8A9B-0C1D2E3F4A5B");
const Uuid kDevice = *Uuid::parse("A1B2C3D4-E5F6-4789-8ABC-DEF012345678");

CloudConsent sampleConsent() {
    return {*Uuid::parse("C0C0C0C0-1111-4222-8333-444455556666"), kUser, kDevice, "2026-02", "cn-mainland"};
}

CloudLocalSettings fullSettings() {
    CloudLocalSettings s;
    s.mode = ModelExecutionMode::cloud;
    s.endpoint = "https://cloud.example.com/";
    s.installationId = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    s.workspaceId = *Uuid::parse("66666666-7777-4888-9999-AAAAAAAAAAAA");
    s.consent = sampleConsent();
    s.verifiedAt = Timestamp::fromReferenceSeconds(794'015'000.125);
    s.sessionCleared = false;
    return s;
}

CloudCredentials sampleCredentials() {
    return {"access-秘密",
            "refresh\"token\\",
            Timestamp::fromReferenceSeconds(794'015'900.5),
            Timestamp::fromReferenceSeconds(796'607'000.000001),
            kUser,
            kDevice,
            "+86 138****0000"};
}

TEST(CloudLocalSettingsTest, RoundTripsEveryState) {
    CloudLocalSettings bare = fullSettings();
    bare.mode = ModelExecutionMode::local;
    bare.endpoint.reset();
    bare.consent.reset();
    bare.verifiedAt.reset();
    bare.sessionCleared = true;
    CloudLocalSettings beforeTheEpoch = fullSettings();
    beforeTheEpoch.verifiedAt = Timestamp::fromReferenceSeconds(-1.75);

    for (const auto& settings : {fullSettings(), bare, beforeTheEpoch, CloudLocalSettings::fresh()}) {
        const std::string text = encodeJSON(settings);
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeJSON<CloudLocalSettings>(text), settings);
    }
}

TEST(CloudLocalSettingsTest, WritesFieldNamesUpperCaseUuidsAndReferenceSeconds) {
    const Json j = json::encodeValue(fullSettings());
    const Json expected = {
        {"mode", "cloud"},
        {"endpoint", "https://cloud.example.com/"},
        {"installationId", "11111111-2222-4333-8444-555555555555"},
        {"workspaceId", "66666666-7777-4888-9999-AAAAAAAAAAAA"},
        {"consent",
         {{"id", "C0C0C0C0-1111-4222-8333-444455556666"},
          {"userId", "0F8E4C2A-1B3D-4E5F-8A9B-0C1D2E3F4A5B"},
          {"deviceId", "A1B2C3D4-E5F6-4789-8ABC-DEF012345678"},
          {"privacyVersion", "2026-02"},
          {"inferenceScope", "cn-mainland"}}},
        {"verifiedAt", 794'015'000.125},
        {"sessionCleared", false},
    };
    EXPECT_EQ(j, expected);
    // Compact text.
    EXPECT_EQ(encodeJSON(fullSettings()).find_first_of("\n "), std::string::npos);
}

TEST(CloudLocalSettingsTest, AbsentOptionalsAreLeftOut) {
    CloudLocalSettings s = fullSettings();
    s.endpoint.reset();
    s.consent.reset();
    s.verifiedAt.reset();
    const Json j = json::encodeValue(s);
    EXPECT_FALSE(j.contains("endpoint"));
    EXPECT_FALSE(j.contains("consent"));
    EXPECT_FALSE(j.contains("verifiedAt"));
    EXPECT_EQ(j.size(), 4u);
}

TEST(CloudLocalSettingsTest, ReadsLowerCaseUuidsNullsAndUnknownKeys) {
    const auto s = decodeJSON<CloudLocalSettings>(R"({
        "mode": "local", "endpoint": null,
        "installationId": "11111111-2222-4333-8444-555555555555",
        "workspaceId": "66666666-7777-4888-9999-aaaaaaaaaaaa",
        "consent": null, "verifiedAt": null, "sessionCleared": true, "theme": "dark"})");
    EXPECT_EQ(s.mode, ModelExecutionMode::local);
    EXPECT_EQ(s.endpoint, std::nullopt);
    EXPECT_EQ(s.consent, std::nullopt);
    EXPECT_EQ(s.verifiedAt, std::nullopt);
    EXPECT_TRUE(s.sessionCleared);
    EXPECT_EQ(s.workspaceId.string(), "66666666-7777-4888-9999-AAAAAAAAAAAA");

    const auto withConsent = decodeJSON<CloudLocalSettings>(R"({
        "mode": "cloud", "installationId": "11111111-2222-4333-8444-555555555555",
        "workspaceId": "66666666-7777-4888-9999-AAAAAAAAAAAA", "sessionCleared": false, "verifiedAt": 0,
        "consent": {"id": "c0c0c0c0-1111-4222-8333-444455556666", "userId": "0f8e4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5b",
                    "deviceId": "a1b2c3d4-e5f6-4789-8abc-def012345678", "privacyVersion": "2026-02",
                    "inferenceScope": "cn-mainland", "grantedBy": "me"}})");
    EXPECT_EQ(withConsent.endpoint, std::nullopt);  // missing key
    EXPECT_EQ(withConsent.consent, sampleConsent());
    EXPECT_EQ(withConsent.verifiedAt, Timestamp::fromWholeUnixSeconds(kReferenceDateUnixSeconds));
}

TEST(CloudLocalSettingsTest, UnreadableSettings) {
    const Json valid = json::encodeValue(fullSettings());
    const struct {
        const char* name;
        std::function<void(Json&)> change;
    } table[] = {
        {"no mode", [](Json& j) { j.erase("mode"); }},
        {"no installationId", [](Json& j) { j.erase("installationId"); }},
        {"no workspaceId", [](Json& j) { j.erase("workspaceId"); }},
        {"no sessionCleared", [](Json& j) { j.erase("sessionCleared"); }},
        {"null mode", [](Json& j) { j["mode"] = nullptr; }},
        {"unknown mode", [](Json& j) { j["mode"] = "hybrid"; }},
        {"capital mode", [](Json& j) { j["mode"] = "Cloud"; }},
        {"sessionCleared as text", [](Json& j) { j["sessionCleared"] = "false"; }},
        {"sessionCleared as number", [](Json& j) { j["sessionCleared"] = 0; }},
        {"uuid without hyphens", [](Json& j) { j["workspaceId"] = "66666666777748889999AAAAAAAAAAAA"; }},
        {"uuid in braces", [](Json& j) { j["installationId"] = "{11111111-2222-4333-8444-555555555555}"; }},
        {"endpoint as number", [](Json& j) { j["endpoint"] = 443; }},
        {"date as text", [](Json& j) { j["verifiedAt"] = "2026-03-01T00:00:00Z"; }},
        {"date out of range", [](Json& j) { j["verifiedAt"] = 1e300; }},
        {"consent missing a field", [](Json& j) { j["consent"].erase("privacyVersion"); }},
        {"consent with a null field", [](Json& j) { j["consent"]["userId"] = nullptr; }},
        {"consent as text", [](Json& j) { j["consent"] = "granted"; }},
        {"not an object", [](Json& j) { j = Json::array({j}); }},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Json broken = valid;
        row.change(broken);
        EXPECT_THROW(decodeJSON<CloudLocalSettings>(encodeCompact(broken)), DecodingError);
    }
    for (const char* text : {"", "{", "{\"mode\": \"local\",}", "null"}) {
        EXPECT_THROW(decodeJSON<CloudLocalSettings>(text), DecodingError) << text;
    }
}

TEST(CloudLocalSettingsTest, FreshSettings) {
    const auto a = CloudLocalSettings::fresh();
    const auto b = CloudLocalSettings::fresh();
    EXPECT_EQ(a.mode, ModelExecutionMode::local);
    EXPECT_EQ(a.endpoint, std::nullopt);
    EXPECT_EQ(a.consent, std::nullopt);
    EXPECT_EQ(a.verifiedAt, std::nullopt);
    EXPECT_TRUE(a.sessionCleared);
    EXPECT_NE(a.installationId, Uuid());
    EXPECT_NE(a.installationId, a.workspaceId);
    EXPECT_NE(a.installationId, b.installationId);
    EXPECT_NE(a.workspaceId, b.workspaceId);
}

TEST(CloudCredentialsTest, RoundTripsWithFractionalReferenceSeconds) {
    const CloudCredentials c = sampleCredentials();
    const std::string text = encodeJSON(c);
    EXPECT_EQ(decodeJSON<CloudCredentials>(text), c);

    const Json j = parseJSON(text);
    EXPECT_EQ(j.size(), 7u);
    EXPECT_DOUBLE_EQ(j.at("accessExpiresAt").get<double>(), 794'015'900.5);
    EXPECT_EQ(j.at("userId"), "0F8E4C2A-1B3D-4E5F-8A9B-0C1D2E3F4A5B");
    EXPECT_EQ(j.at("deviceId"), "A1B2C3D4-E5F6-4789-8ABC-DEF012345678");
    EXPECT_EQ(j.at("accountLabel"), "+86 138****0000");
}

TEST(CloudCredentialsTest, ReadsEitherCaseAndIntegerSeconds) {
    const auto c = decodeJSON<CloudCredentials>(R"({"accessToken": "a", "refreshToken": "r",
        "accessExpiresAt": 0, "refreshExpiresAt": 86400.25,
        "userId": "0f8e4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5b", "deviceId": "A1B2C3D4-E5F6-4789-8ABC-DEF012345678",
        "accountLabel": "", "extra": [1]})");
    EXPECT_EQ(c.userId, kUser);
    EXPECT_EQ(c.deviceId, kDevice);
    EXPECT_EQ(c.accessExpiresAt, Timestamp::fromWholeUnixSeconds(978'307'200));
    EXPECT_EQ(c.refreshExpiresAt.microseconds(), (978'307'200LL + 86'400) * 1'000'000 + 250'000);
    EXPECT_EQ(c.accountLabel, "");
}

TEST(CloudCredentialsTest, EveryFieldIsRequired) {
    expectEachRequiredKeyStrict<CloudCredentials>(
        json::encodeValue(sampleCredentials()),
        {"accessToken", "refreshToken", "accessExpiresAt", "refreshExpiresAt", "userId", "deviceId", "accountLabel"});
}

TEST(CloudCredentialsTest, DecodingErrorsNeverCarryTheTokens) {
    Json j = json::encodeValue(sampleCredentials());
    j["refreshExpiresAt"] = "soon";
    try {
        json::decodeValue<CloudCredentials>(j, {});
        FAIL() << "decoded";
    } catch (const DecodingError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find("access-"), std::string::npos);
        EXPECT_EQ(what.find("refresh\""), std::string::npos);
        EXPECT_EQ(e.path(), "refreshExpiresAt");
    }
}

TEST(CloudCredentialsTest, AMalformedItemIsNotQuoted) {
    const std::string text = encodeJSON(sampleCredentials());
    EXPECT_EQ(decodeCloudCredentials(text), sampleCredentials());
    const std::string table[] = {text.substr(0, text.size() - 1), "{\"accessToken\": secret-token-xyz}",
                                 "secret-token-xyz"};
    for (const std::string& broken : table) {
        try {
            decodeCloudCredentials(broken);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& e) {
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("access-"), std::string::npos) << e.what();
        }
    }
}

TEST(CloudJSONTest, KeysOfTheTwoForms) {
    const std::tuple<const char*, const char*> table[] = {
        {"grantedUnits", "granted_units"},
        {"maxPromptUtf8Bytes", "max_prompt_utf8_bytes"},
        {"id", "id"},
        {"invitationRedemptionEnabled", "invitation_redemption_enabled"},
        {"termsUrl", "terms_url"},
    };
    for (const auto& [field, replyKey] : table) {
        EXPECT_EQ(cloudJSONKey(field, CloudJSONForm::reply), replyKey);
        EXPECT_EQ(cloudJSONKey(field, CloudJSONForm::local), field);
    }
}

}  // namespace
}  // namespace quenby
