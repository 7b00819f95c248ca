#include "QuenbyCore/cloud/CloudKeychain.h"

#include "QuenbyCore/agents/CloudServiceError.h"

namespace quenby {

namespace {

void requireSuccess(int32_t status) {
    if (status != secret_status::kSuccess) throw CloudServiceError::keychain(status);
}

}  // namespace

std::optional<SecretBytes> CloudKeychain::read(const std::string& name) const {
    SecretRead result = store_->read(service_, name);
    if (result.status == secret_status::kItemNotFound) return std::nullopt;
    requireSuccess(result.status);
    if (!result.bytes) throw CloudServiceError::keychain(secret_status::kSuccess);
    return std::move(result.bytes);
}

void CloudKeychain::write(const SecretBytes& data, const std::string& name) const {
    requireSuccess(store_->write(service_, name, data));
}

void CloudKeychain::remove(const std::string& name) const {
    const int32_t status = store_->remove(service_, name);
    if (status == secret_status::kItemNotFound) return;
    requireSuccess(status);
}

}  // namespace quenby
