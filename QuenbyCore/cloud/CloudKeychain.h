#pragma once

// The cloud client's only road to the system keychain: the items of one
// service name (derived from the data root), each under an account name. Its
// failures are CloudServiceError::keychain(status); nothing is retried or
// written elsewhere. Calls are synchronous and block on the store: make them
// from the owning service's worker, never the main thread. No lock of its own.

#include <optional>
#include <string>

#include "QuenbyCore/platform/SecretStore.h"

namespace quenby {

class CloudKeychain {
public:
    // `store` outlives every copy of this keychain.
    CloudKeychain(std::string service, SecretStore& store) : service_(std::move(service)), store_(&store) {}

    const std::string& service() const { return service_; }

    // The item's bytes, or none when there is no such item. Throws
    // keychain(status) on a refusal, and keychain(0) when the store answers
    // without data.
    std::optional<SecretBytes> read(const std::string& name) const;
    // Stores `data` as the item's bytes, replacing them or creating the item.
    void write(const SecretBytes& data, const std::string& name) const;
    // Deletes the item; an item that is not there counts as deleted.
    void remove(const std::string& name) const;

private:
    std::string service_;
    SecretStore* store_;
};

}  // namespace quenby
