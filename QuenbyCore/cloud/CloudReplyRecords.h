#pragma once

// Records the cloud service sends: its capabilities, the signed-in account with
// its entitlements and devices, and a token pair. Read from the reply form only
// (CloudJSON.h); times stay as the service's text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

// What the service currently offers.
struct CloudCapabilities {
    std::string privacyVersion;
    std::string inferenceScope;  // "cn-mainland", "china-elastic", "local-stub", ...
    std::string destination;
    std::string model;
    bool dispatchEnabled = false;
    bool workerAvailable = false;
    bool developmentOnly = false;
    int64_t maxPromptUtf8Bytes = 0;
    std::string paymentProvider;  // "disabled" while purchases are closed
    std::optional<bool> invitationRedemptionEnabled;
    std::optional<std::string> termsUrl;
    std::optional<std::string> privacyUrl;
    std::optional<std::string> supportUrl;

    // The user's label of the processing scope; an unknown scope (case matters)
    // says it cannot be authorised.
    std::string scopeDescription() const;

    // Every field, an absent optional equal only to an absent one: consent is
    // granted for exactly the capabilities the user reviewed.
    friend bool operator==(const CloudCapabilities&, const CloudCapabilities&) = default;
};

// One grant of cloud units.
struct CloudEntitlement {
    Uuid id;
    std::string source;  // "trial", "invitation", "purchase" or another text
    std::string startsAt;
    std::string endsAt;
    int64_t grantedUnits = 0;
    int64_t spentUnits = 0;
    int64_t reservedUnits = 0;
    std::string status;                     // only "active" makes units usable
    std::optional<int64_t> availableUnits;  // the service's own count; caps ours and replaces the date test

    // Usable units now, never negative: 0 unless the status is exactly "active";
    // granted - spent - reserved (saturating, at least 0), capped by the
    // service's count when it sent one; otherwise only while the clock's now is
    // within [startsAt, endsAt), and 0 when either time cannot be read.
    int64_t available(const Clock& clock) const;

    // The user's label of the source, by exact match.
    std::string sourceDescription() const;

    friend bool operator==(const CloudEntitlement&, const CloudEntitlement&) = default;
};

// One device signed in to the account.
struct CloudDevice {
    Uuid id;
    std::string name;
    std::string createdAt;
    std::string lastSeenAt;
    std::optional<std::string> revokedAt;

    friend bool operator==(const CloudDevice&, const CloudDevice&) = default;
};

// The signed-in account.
struct CloudMe {
    Uuid userId;
    Uuid deviceId;  // this computer's device record
    std::vector<CloudEntitlement> entitlements;
    std::vector<CloudDevice> devices;

    friend bool operator==(const CloudMe&, const CloudMe&) = default;
};

// Sum of `available` over the entitlements, saturating at the largest count.
int64_t totalAvailableUnits(const std::vector<CloudEntitlement>& entitlements, const Clock& clock);

// A token pair from sign-in or rotation. The account and device may be missing;
// sign-in refuses such a reply, rotation does not need them.
struct CloudTokenResponse {
    std::string accessToken;
    std::string refreshToken;
    int64_t expiresIn = 0;         // seconds from receipt
    int64_t refreshExpiresIn = 0;  // seconds from receipt
    std::optional<Uuid> userId;
    std::optional<Uuid> deviceId;

    friend bool operator==(const CloudTokenResponse&, const CloudTokenResponse&) = default;
};

// When a token received at `receivedAt` with `lifetimeSeconds` to live
// expires: a negative lifetime counts as none, and the date saturates at
// 4001-01-01 however long the service says, as the connector's tokens do.
Timestamp cloudTokenExpiry(Timestamp receivedAt, int64_t lifetimeSeconds);

void from_json(const Json& j, CloudCapabilities& v);
void from_json(const Json& j, CloudEntitlement& v);
void from_json(const Json& j, CloudDevice& v);
void from_json(const Json& j, CloudMe& v);
void from_json(const Json& j, CloudTokenResponse& v);

}  // namespace quenby
