#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "QuenbyCore/cloud/CloudDateText.h"
#include "QuenbyCore/cloud/CloudRecordTestSupport.h"
#include "QuenbyCore/cloud/CloudReplyRecords.h"

namespace quenby {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

Timestamp at(const char* text) {
    return *parseInternetDateTime(text);
}

CloudEntitlement entitlement(int64_t granted, int64_t spent, int64_t reserved) {
    CloudEntitlement e;
    e.id = *Uuid::parse("5B0C7C1E-8D3A-4F57-9C1D-2E6F4A8B9C0D");
    e.source = "trial";
    e.startsAt = "2026-02-01T00:00:00Z";
    e.endsAt = "2026-04-01T00:00:00Z";
    e.grantedUnits = granted;
    e.spentUnits = spent;
    e.reservedUnits = reserved;
    e.status = "active";
    return e;
}

TEST(CloudEntitlementTest, AvailableUnits) {
    const struct {
        const char* name;
        const char* status;
        int64_t granted, spent, reserved;
        std::optional<int64_t> serviceCount;
        const char* startsAt;
        const char* endsAt;
        int64_t expected;
    } table[] = {
        {"inside validity", "active", 100, 30, 20, {}, "2026-02-01T00:00:00Z", "2026-04-01T00:00:00Z", 50},
        {"capital status", "Active", 100, 30, 20, {}, "2026-02-01T00:00:00Z", "2026-04-01T00:00:00Z", 0},
        {"capital status with count", "Active", 100, 30, 20, 20, "2026-02-01T00:00:00Z", "2026-04-01T00:00:00Z", 0},
        {"other status", "expired", 100, 0, 0, {}, "2026-02-01T00:00:00Z", "2026-04-01T00:00:00Z", 0},
        {"overspent", "active", 10, 4, 8, {}, "2026-02-01T00:00:00Z", "2026-04-01T00:00:00Z", 0},
        // With the service's count the dates are not consulted.
        {"count below local", "active", 100, 30, 20, 20, "2026-02-01T00:00:00Z", "2026-04-01T00:00:00Z", 20},
        {"count above local", "active", 100, 30, 20, 80, "2026-02-01T00:00:00Z", "2026-04-01T00:00:00Z", 50},
        {"negative count", "active", 100, 30, 20, -3, "2026-02-01T00:00:00Z", "2026-04-01T00:00:00Z", 0},
        {"count, ended", "active", 100, 30, 20, 20, "2026-02-01T00:00:00Z", "2026-02-15T00:00:00Z", 20},
        {"count, unreadable end", "active", 100, 30, 20, 80, "2026-02-01T00:00:00Z", "2026/03/01", 50},
        {"count, overspent", "active", 10, 4, 8, 5, "2026-02-01T00:00:00Z", "2026-04-01T00:00:00Z", 0},
        // Without it: start inclusive, end exclusive, both read in any zone.
        {"starts now", "active", 100, 30, 20, {}, "2026-03-01T00:00:00Z", "2026-04-01T00:00:00Z", 50},
        {"starts now, offset", "active", 100, 30, 20, {}, "2026-03-01T08:00:00+08:00", "2026-04-01T00:00:00Z", 50},
        {"ends now", "active", 100, 30, 20, {}, "2026-02-01T00:00:00Z", "2026-03-01T00:00:00Z", 0},
        {"ends a millisecond later",
         "active",
         100,
         30,
         20,
         {},
         "2026-02-01T00:00:00Z",
         "2026-03-01T08:00:00.001+08:00",
         50},
        {"starts a quarter second later",
         "active",
         100,
         30,
         20,
         {},
         "2026-03-01T08:00:00.250+08:00",
         "2026-04-01T00:00:00Z",
         0},
        {"not yet started", "active", 100, 30, 20, {}, "2026-03-02T00:00:00Z", "2026-04-01T00:00:00Z", 0},
        {"ended", "active", 100, 30, 20, {}, "2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z", 0},
        {"unreadable start", "active", 100, 30, 20, {}, "2026/03/01", "2026-04-01T00:00:00Z", 0},
        {"unreadable end", "active", 100, 30, 20, {}, "2026-02-01T00:00:00Z", "2026/04/01", 0},
        {"empty end", "active", 100, 30, 20, {}, "2026-02-01T00:00:00Z", "", 0},
    };
    const ManualClock clock(at("2026-03-01T00:00:00Z"));
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        CloudEntitlement e = entitlement(row.granted, row.spent, row.reserved);
        e.status = row.status;
        e.availableUnits = row.serviceCount;
        e.startsAt = row.startsAt;
        e.endsAt = row.endsAt;
        EXPECT_EQ(e.available(clock), row.expected);
    }
}

TEST(CloudEntitlementTest, AvailableFollowsTheClock) {
    ManualClock clock(at("2026-03-31T23:59:59Z"));
    const CloudEntitlement e = entitlement(100, 0, 0);
    EXPECT_EQ(e.available(clock), 100);
    clock.advance(1);
    EXPECT_EQ(e.available(clock), 0);
}

TEST(CloudEntitlementTest, UnitArithmeticSaturatesInsteadOfOverflowing) {
    const struct {
        int64_t granted, spent, reserved;
        std::optional<int64_t> serviceCount;
        int64_t expected;
    } table[] = {
        {kMax, -1, 0, {}, kMax},  {kMax, -1, 1, {}, kMax},  // the exact difference is kMax
        {kMax, -2, 1, {}, kMax},  {kMax, kMin, kMin, {}, kMax}, {kMin, 1, 0, {}, 0},   {kMin, kMax, kMax, {}, 0},
        {0, kMin, 0, kMax, kMax}, {0, kMin, 0, 7, 7},           {kMax, 0, 0, kMin, 0},
    };
    const ManualClock clock(at("2026-03-01T00:00:00Z"));
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.granted << " - " << row.spent << " - " << row.reserved);
        CloudEntitlement e = entitlement(row.granted, row.spent, row.reserved);
        e.availableUnits = row.serviceCount;
        EXPECT_EQ(e.available(clock), row.expected);
    }
}

TEST(CloudEntitlementTest, TotalOfEntitlementsSaturates) {
    const ManualClock clock(at("2026-03-01T00:00:00Z"));
    CloudEntitlement inactive = entitlement(100, 0, 0);
    inactive.status = "revoked";
    EXPECT_EQ(totalAvailableUnits({}, clock), 0);
    EXPECT_EQ(totalAvailableUnits({entitlement(100, 30, 20), inactive, entitlement(5, 0, 0)}, clock), 55);
    EXPECT_EQ(totalAvailableUnits({entitlement(kMax, 0, 0), entitlement(1, 0, 0)}, clock), kMax);
    EXPECT_EQ(totalAvailableUnits({entitlement(kMax - 1, 0, 0), entitlement(1, 0, 0), entitlement(kMax, 0, 0)}, clock),
              kMax);
    EXPECT_EQ(totalAvailableUnits({entitlement(kMax - 2, 0, 0), entitlement(1, 0, 0)}, clock), kMax - 1);
}

TEST(CloudEntitlementTest, SourceLabelsByExactMatch) {
    const std::pair<const char*, const char*> table[] = {
        {"trial", "试用权益"}, {"invitation", "邀请码内测权益"}, {"purchase", "已购权益"}, {"gift", "赠送权益"},
        {"Trial", "赠送权益"}, {"purchase ", "赠送权益"},        {"", "赠送权益"},
    };
    for (const auto& [source, label] : table) {
        CloudEntitlement e = entitlement(1, 0, 0);
        e.source = source;
        EXPECT_EQ(e.sourceDescription(), label) << source;
    }
}

TEST(CloudCapabilitiesTest, ScopeLabelsByExactMatch) {
    const std::pair<const char*, const char*> table[] = {
        {"cn-mainland", "中国大陆"},
        {"china-elastic", "中国弹性范围（不等同于仅中国大陆）"},
        {"local-stub", "本地模拟"},
        {"CN-MAINLAND", "未识别的处理范围，暂不能授权"},
        {"global", "未识别的处理范围，暂不能授权"},
        {"", "未识别的处理范围，暂不能授权"},
    };
    for (const auto& [scope, label] : table) {
        CloudCapabilities c;
        c.inferenceScope = scope;
        EXPECT_EQ(c.scopeDescription(), label) << scope;
    }
}

const char* kCapabilitiesReply = R"({
    "privacy_version": "2026-02",
    "inference_scope": "cn-mainland",
    "destination": "bailian-beijing",
    "model": "qwen-max",
    "dispatch_enabled": true,
    "worker_available": false,
    "development_only": false,
    "max_prompt_utf8_bytes": 120000,
    "payment_provider": "disabled",
    "invitation_redemption_enabled": false,
    "terms_url": "https://example.com/terms",
    "privacy_url": null,
    "region_hint": "north"
})";

TEST(CloudCapabilitiesTest, ReadsTheReplyForm) {
    const auto c = decodeJSON<CloudCapabilities>(kCapabilitiesReply);
    EXPECT_EQ(c.privacyVersion, "2026-02");
    EXPECT_EQ(c.inferenceScope, "cn-mainland");
    EXPECT_EQ(c.destination, "bailian-beijing");
    EXPECT_EQ(c.model, "qwen-max");
    EXPECT_TRUE(c.dispatchEnabled);
    EXPECT_FALSE(c.workerAvailable);
    EXPECT_FALSE(c.developmentOnly);
    EXPECT_EQ(c.maxPromptUtf8Bytes, 120000);
    EXPECT_EQ(c.paymentProvider, "disabled");
    EXPECT_EQ(c.invitationRedemptionEnabled, std::optional<bool>(false));
    EXPECT_EQ(c.termsUrl, std::optional<std::string>("https://example.com/terms"));
    EXPECT_EQ(c.privacyUrl, std::nullopt);  // null reads as absent
    EXPECT_EQ(c.supportUrl, std::nullopt);  // missing reads as absent
}

TEST(CloudCapabilitiesTest, EqualityCoversEveryFieldAndTheOptionalsThreeStates) {
    const auto base = decodeJSON<CloudCapabilities>(kCapabilitiesReply);
    EXPECT_EQ(base, decodeJSON<CloudCapabilities>(kCapabilitiesReply));

    const std::optional<bool> states[] = {std::nullopt, false, true};
    for (size_t i = 0; i < 3; ++i) {
        for (size_t k = 0; k < 3; ++k) {
            CloudCapabilities a = base, b = base;
            a.invitationRedemptionEnabled = states[i];
            b.invitationRedemptionEnabled = states[k];
            EXPECT_EQ(a == b, i == k) << i << " vs " << k;
        }
    }

    const std::function<void(CloudCapabilities&)> changes[] = {
        [](auto& c) { c.privacyVersion = "2026-03"; },
        [](auto& c) { c.inferenceScope = "china-elastic"; },
        [](auto& c) { c.destination = "local-stub"; },
        [](auto& c) { c.model = "other"; },
        [](auto& c) { c.dispatchEnabled = false; },
        [](auto& c) { c.workerAvailable = true; },
        [](auto& c) { c.developmentOnly = true; },
        [](auto& c) { c.maxPromptUtf8Bytes = 1; },
        [](auto& c) { c.paymentProvider = "alipay"; },
        [](auto& c) { c.termsUrl.reset(); },
        [](auto& c) { c.privacyUrl = ""; },
        [](auto& c) { c.supportUrl = "https://example.com/help"; },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        CloudCapabilities changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
    }
}

TEST(CloudCapabilitiesTest, RequiredKeysAreStrict) {
    expectEachRequiredKeyStrict<CloudCapabilities>(
        parseJSON(kCapabilitiesReply),
        {"privacy_version", "inference_scope", "destination", "model", "dispatch_enabled", "worker_available",
         "development_only", "max_prompt_utf8_bytes", "payment_provider"});
}

TEST(CloudCapabilitiesTest, OnlySnakeCaseKeysAreRead) {
    Json reply = parseJSON(kCapabilitiesReply);
    reply.erase("max_prompt_utf8_bytes");
    reply["maxPromptUtf8Bytes"] = 5;
    EXPECT_THROW(json::decodeValue<CloudCapabilities>(reply, {}), DecodingError);
}

TEST(CloudCapabilitiesTest, OptionalOfTheWrongTypeFails) {
    Json reply = parseJSON(kCapabilitiesReply);
    reply["invitation_redemption_enabled"] = "yes";
    EXPECT_THROW(json::decodeValue<CloudCapabilities>(reply, {}), DecodingError);
}

const char* kMeReply = R"({
    "user_id": "0f8e4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5b",
    "device_id": "A1B2C3D4-E5F6-4789-8ABC-DEF012345678",
    "entitlements": [
        {"id": "5b0c7c1e-8d3a-4f57-9c1d-2e6f4a8b9c0d", "source": "invitation",
         "starts_at": "2026-02-01T00:00:00Z", "ends_at": "2026-04-01T00:00:00.500+08:00",
         "granted_units": 100, "spent_units": 30, "reserved_units": 20, "status": "active",
         "available_units": null, "note": "ignored"},
        {"id": "6C1D8D2F-9E4B-4068-AD2E-3F7A5B9CAD1E", "source": "purchase",
         "starts_at": "whenever", "ends_at": "later",
         "granted_units": 10, "spent_units": 0, "reserved_units": 0, "status": "active",
         "available_units": 4}
    ],
    "devices": [
        {"id": "a1b2c3d4-e5f6-4789-8abc-def012345678", "name": "工作站", "created_at": "2026-01-05T10:00:00Z",
         "last_seen_at": "yesterday", "revoked_at": null},
        {"id": "B2C3D4E5-F6A7-4890-9BCD-EF0123456789", "name": "laptop", "created_at": "2025-12-01T00:00:00Z",
         "last_seen_at": "2026-01-01T00:00:00Z", "revoked_at": "2026-01-02T00:00:00Z"}
    ],
    "plan": {"tier": "beta"}
})";

TEST(CloudMeTest, ReadsTheAccountWithEntitlementsAndDevices) {
    const auto me = decodeJSON<CloudMe>(kMeReply);
    EXPECT_EQ(me.userId.string(), "0F8E4C2A-1B3D-4E5F-8A9B-0C1D2E3F4A5B");
    EXPECT_EQ(me.deviceId.string(), "A1B2C3D4-E5F6-4789-8ABC-DEF012345678");
    ASSERT_EQ(me.entitlements.size(), 2u);
    const CloudEntitlement& first = me.entitlements[0];
    EXPECT_EQ(first.id.string(), "5B0C7C1E-8D3A-4F57-9C1D-2E6F4A8B9C0D");
    EXPECT_EQ(first.source, "invitation");
    EXPECT_EQ(first.startsAt, "2026-02-01T00:00:00Z");
    EXPECT_EQ(first.endsAt, "2026-04-01T00:00:00.500+08:00");  // kept as sent
    EXPECT_EQ(first.grantedUnits, 100);
    EXPECT_EQ(first.spentUnits, 30);
    EXPECT_EQ(first.reservedUnits, 20);
    EXPECT_EQ(first.status, "active");
    EXPECT_EQ(first.availableUnits, std::nullopt);
    EXPECT_EQ(me.entitlements[1].availableUnits, std::optional<int64_t>(4));
    EXPECT_EQ(me.entitlements[1].startsAt, "whenever");

    ASSERT_EQ(me.devices.size(), 2u);
    EXPECT_EQ(me.devices[0].id, me.deviceId);
    EXPECT_EQ(me.devices[0].name, "工作站");
    EXPECT_EQ(me.devices[0].createdAt, "2026-01-05T10:00:00Z");
    EXPECT_EQ(me.devices[0].lastSeenAt, "yesterday");
    EXPECT_EQ(me.devices[0].revokedAt, std::nullopt);
    EXPECT_EQ(me.devices[1].revokedAt, std::optional<std::string>("2026-01-02T00:00:00Z"));

    const ManualClock clock(at("2026-03-01T00:00:00Z"));
    EXPECT_EQ(totalAvailableUnits(me.entitlements, clock), 54);
}

TEST(CloudMeTest, RequiredKeysAreStrict) {
    expectEachRequiredKeyStrict<CloudMe>(parseJSON(kMeReply), {"user_id", "device_id", "entitlements", "devices"});
}

TEST(CloudMeTest, OneBrokenEntryFailsTheWholeReply) {
    const struct {
        const char* list;
        const char* key;
        Json value;  // null erases the key
    } table[] = {
        {"entitlements", "granted_units", nullptr}, {"entitlements", "status", nullptr},
        {"entitlements", "starts_at", 20260301},    {"entitlements", "id", "not-a-uuid"},
        {"entitlements", "available_units", "4"},   {"devices", "name", nullptr},
        {"devices", "last_seen_at", nullptr},       {"devices", "id", "A1B2C3D4E5F647898ABCDEF012345678"},
        {"devices", "revoked_at", false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.list) + "." + row.key);
        Json reply = parseJSON(kMeReply);
        Json& entry = reply[row.list][1];
        if (row.value.is_null()) {
            entry.erase(row.key);
        } else {
            entry[row.key] = row.value;
        }
        try {
            json::decodeValue<CloudMe>(reply, {});
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.path(), std::string(row.list) + "[1]." + row.key);
        }
    }
}

const char* kTokenReply = R"({
    "access_token": "at-1", "refresh_token": "rt-1", "expires_in": 900, "refresh_expires_in": 2592000,
    "user_id": "0f8e4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5b", "device_id": "A1B2C3D4-E5F6-4789-8ABC-DEF012345678",
    "token_type": "Bearer"
})";

TEST(CloudTokenResponseTest, ReadsTheReplyForm) {
    const auto t = decodeJSON<CloudTokenResponse>(kTokenReply);
    EXPECT_EQ(t.accessToken, "at-1");
    EXPECT_EQ(t.refreshToken, "rt-1");
    EXPECT_EQ(t.expiresIn, 900);
    EXPECT_EQ(t.refreshExpiresIn, 2592000);
    EXPECT_EQ(t.userId, Uuid::parse("0F8E4C2A-1B3D-4E5F-8A9B-0C1D2E3F4A5B"));
    EXPECT_EQ(t.deviceId, Uuid::parse("a1b2c3d4-e5f6-4789-8abc-def012345678"));
}

TEST(CloudTokenResponseTest, AccountAndDeviceMayBeMissingOrNull) {
    Json reply = parseJSON(kTokenReply);
    reply.erase("user_id");
    reply["device_id"] = nullptr;
    const auto t = json::decodeValue<CloudTokenResponse>(reply, {});
    EXPECT_EQ(t.userId, std::nullopt);
    EXPECT_EQ(t.deviceId, std::nullopt);
    EXPECT_EQ(t.accessToken, "at-1");
}

TEST(CloudTokenResponseTest, RequiredKeysAreStrict) {
    expectEachRequiredKeyStrict<CloudTokenResponse>(
        parseJSON(kTokenReply), {"access_token", "refresh_token", "expires_in", "refresh_expires_in"});
    Json reply = parseJSON(kTokenReply);
    reply["user_id"] = "someone";
    EXPECT_THROW(json::decodeValue<CloudTokenResponse>(reply, {}), DecodingError);
}

TEST(CloudJSONTest, ReplyRecordsAreObjects) {
    for (const char* text : {"[]", "null", "\"x\"", "3"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decodeJSON<CloudCapabilities>(text), DecodingError);
        EXPECT_THROW(decodeJSON<CloudMe>(text), DecodingError);
        EXPECT_THROW(decodeJSON<CloudTokenResponse>(text), DecodingError);
    }
}

}  // namespace
}  // namespace quenby
