#include "QuenbyCore/connectors/ConnectorCredentialStore.h"

#include "QuenbyCore/connectors/ConnectorStore.h"

namespace quenby {

ConnectorCredentialStore::ConnectorCredentialStore(const std::filesystem::path& rootPath, SecretStore& secrets)
    : service_(serviceName(rootPath)), secrets_(&secrets) {}

std::string ConnectorCredentialStore::serviceName(const std::filesystem::path& rootPath) {
    return "com.quenby.connectors.tidewell." + ConnectorStore::identity({standardizedFolderPath(rootPath)});
}

std::optional<TidewellCredentials> ConnectorCredentialStore::load() const {
    const SecretRead read = secrets_->read(service_, kAccount);
    if (read.status == secret_status::kItemNotFound) return std::nullopt;
    if (read.status != secret_status::kSuccess) throw ConnectorError::keychain(read.status);
    if (!read.bytes) throw ConnectorError::keychain(secret_status::kSuccess);
    const auto& bytes = *read.bytes;
    return decodeTidewellCredentials(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void ConnectorCredentialStore::save(const TidewellCredentials& credentials) const {
    const std::string payload = encodeTidewellCredentials(credentials);
    const int32_t status = secrets_->write(service_, kAccount, SecretBytes(payload.begin(), payload.end()));
    if (status != secret_status::kSuccess) throw ConnectorError::keychain(status);
}

void ConnectorCredentialStore::remove() const {
    const int32_t status = secrets_->remove(service_, kAccount);
    if (status != secret_status::kSuccess && status != secret_status::kItemNotFound)
        throw ConnectorError::keychain(status);
}

}  // namespace quenby
