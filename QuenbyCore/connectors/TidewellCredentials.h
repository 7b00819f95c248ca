#pragma once

// The suite application's App ID and App Secret and the OAuth tokens issued for
// it. They live only in the secret store, never in the state file.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/CredentialExpiry.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct TidewellCredentials {
    // A not yet authorised token counts as expired.
    static constexpr double kDistantPastReferenceSeconds = quenby::kDistantPastReferenceSeconds;

    std::optional<std::string> accountID;
    std::string appID;
    std::string appSecret;
    std::string accessToken;
    std::optional<std::string> refreshToken;
    Timestamp expiresAt = Timestamp::fromReferenceSeconds(kDistantPastReferenceSeconds);
    std::optional<Timestamp> refreshExpiresAt;
    std::vector<std::string> scopes;

    TidewellCredentials() = default;
    // An application not yet authorised: empty token, expired, no scopes.
    TidewellCredentials(std::string appID, std::string appSecret)
        : appID(std::move(appID)), appSecret(std::move(appSecret)) {}
};

// The item's payload: field names as keys, dates as seconds since 2001-01-01
// UTC with their fraction, absent optionals left out.
std::string encodeTidewellCredentials(const TidewellCredentials& credentials);
// Every non-optional key must be present. Throws DecodingError.
TidewellCredentials decodeTidewellCredentials(std::string_view payload);

}  // namespace quenby
