#pragma once

// The suite credentials as one secret-store item named after the connector
// folder, so two data roots never share them. Never unlocks anything and never
// falls back to a file: a locked or absent keyring is ConnectorError::keychain.

#include <filesystem>
#include <optional>
#include <string>

#include "QuenbyCore/connectors/TidewellCredentials.h"
#include "QuenbyCore/platform/SecretStore.h"

namespace quenby {

class ConnectorCredentialStore {
public:
    static constexpr const char* kAccount = "enterprise-app";

    // `rootPath`: the connector folder (the ConnectorStore's), normalised
    // before it names the item. `secrets` must outlive the store.
    ConnectorCredentialStore(const std::filesystem::path& rootPath, SecretStore& secrets);

    const std::string& service() const { return service_; }

    // nullopt when there is no item. Throws ConnectorError::keychain on a
    // store failure, DecodingError when the payload does not decode.
    std::optional<TidewellCredentials> load() const;
    // Replaces the item's data, else adds it. Throws ConnectorError::keychain.
    void save(const TidewellCredentials& credentials) const;
    // A missing item is no error. Throws ConnectorError::keychain.
    void remove() const;

    // "com.quenby.connectors.tidewell." + the identity of the normalised folder path.
    static std::string serviceName(const std::filesystem::path& rootPath);

private:
    std::string service_;
    SecretStore* secrets_;
};

}  // namespace quenby
