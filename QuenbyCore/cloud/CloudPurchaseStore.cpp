#include "QuenbyCore/cloud/CloudPurchaseStore.h"

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/foundation/FileIO.h"

namespace quenby {

namespace fs = std::filesystem;

fs::path CloudPurchaseStore::fileFor(const Uuid& userId, const std::string& endpoint) const {
    return root_ / (sha256Hex(userId.string() + "\n" + endpoint) + ".json");
}

void CloudPurchaseStore::save(const CloudPurchaseIntent& intent, const std::string& endpoint) const {
    createPrivateDirectories(root_);
    // Written to a temporary file, synced and renamed into place with mode 0600.
    writeFileAtomically(fileFor(intent.userId, endpoint), encodeJSON(intent), 0600);
}

std::optional<CloudPurchaseIntent> CloudPurchaseStore::load(const Uuid& userId, const std::string& endpoint) const {
    const auto bytes = readStoreFile(fileFor(userId, endpoint), clock_->now(), kMaxFileBytes);
    if (!bytes) return std::nullopt;
    auto intent = decodeJSON<CloudPurchaseIntent>(*bytes);
    if (intent.userId != userId || intent.endpointDigest != sha256Hex(endpoint)) {
        throw CloudServiceError::recoveryUnavailable();
    }
    return intent;
}

std::optional<fs::path> CloudPurchaseStore::moveAside(const Uuid& userId, const std::string& endpoint,
                                                      Timestamp now) const {
    const fs::path path = fileFor(userId, endpoint);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error))) return std::nullopt;
    return moveDamagedFileAside(path, now);
}

}  // namespace quenby
