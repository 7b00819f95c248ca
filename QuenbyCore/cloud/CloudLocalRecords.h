#pragma once

// Records the cloud client keeps on this computer: the per-data-root settings
// with the user's consent (the file "settings.json") and the session (one
// keychain item). Read and written in the local form only (CloudJSON.h).

#include <optional>
#include <string>
#include <string_view>

#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

// The user's consent to cloud processing, for one account, device, privacy
// version and processing scope.
struct CloudConsent {
    Uuid id;
    Uuid userId;
    Uuid deviceId;
    std::string privacyVersion;
    std::string inferenceScope;

    friend bool operator==(const CloudConsent&, const CloudConsent&) = default;
};

// The cloud settings of one data root.
struct CloudLocalSettings {
    ModelExecutionMode mode = ModelExecutionMode::local;
    std::optional<std::string> endpoint;  // the validated base address the session and consent belong to
    Uuid installationId;
    Uuid workspaceId;
    std::optional<CloudConsent> consent;
    std::optional<Timestamp> verifiedAt;  // last successful connection check
    bool sessionCleared = true;           // while true the keychain session item is not read

    // The settings of a data root without a settings file: local mode, fresh
    // random identifiers that then live as long as the data root, no session.
    static CloudLocalSettings fresh();

    friend bool operator==(const CloudLocalSettings&, const CloudLocalSettings&) = default;
};

// The session; holds secrets, so it is never logged or put in an error's text.
struct CloudCredentials {
    std::string accessToken;
    std::string refreshToken;
    Timestamp accessExpiresAt;
    Timestamp refreshExpiresAt;  // the session is over once this is not later than now
    Uuid userId;
    Uuid deviceId;
    std::string accountLabel;

    friend bool operator==(const CloudCredentials&, const CloudCredentials&) = default;
};

// Reads the keychain session item. Throws DecodingError; unlike the JSON
// parser's own message, its text never quotes the item, which holds tokens.
CloudCredentials decodeCloudCredentials(std::string_view bytes);

void to_json(Json& j, const CloudConsent& v);
void from_json(const Json& j, CloudConsent& v);
void to_json(Json& j, const CloudLocalSettings& v);
void from_json(const Json& j, CloudLocalSettings& v);
void to_json(Json& j, const CloudCredentials& v);
void from_json(const Json& j, CloudCredentials& v);

}  // namespace quenby
