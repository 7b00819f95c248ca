#pragma once

// Secrets in the Secret Service (GNOME Keyring, KWallet's Secret Service) on
// the session bus, through libsecret: one item per service and account under
// a private schema, its value raw bytes. Never shows a prompt: a lookup does
// not unlock, a locked item or collection answers kLocked, a write into a
// locked default collection is refused before anything is sent, and a prompt
// the service asks for is declined. Without a service on the bus every call
// answers kNoService after at most a short activation wait. No file fallback.
//
// Every call is a blocking D-Bus round trip: the caller makes it on its own
// worker thread, never the main thread. Thread-safe (calls are serialised).

#include <memory>
#include <mutex>
#include <string>

#include "QuenbyCore/platform/SecretStore.h"

namespace quenby::platform {

class SecretServiceStore final : public SecretStore {
public:
    // On the session bus, reached at the first call through the process's
    // shared connection (libsecret's service proxy allows no other).
    SecretServiceStore();
    ~SecretServiceStore() override;
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    SecretRead read(const std::string& service, const std::string& account) override;
    int32_t write(const std::string& service, const std::string& account, const SecretBytes& data) override;
    int32_t remove(const std::string& service, const std::string& account) override;

    // The private schema's name, stored with every item.
    static constexpr const char* kSchemaName = "org.ambrel.Cloud.Secret";

private:
    struct Connection;
    struct Items;
    // The open connection, made (again) when there is none; kSuccess or why not.
    int32_t connect();
    // Connects and finds the pair's items, locked ones included; unlocks nothing.
    int32_t find(const std::string& service, const std::string& account, Items& items);
    // `status`, dropping the connection when the service is gone.
    int32_t settle(int32_t status);

    std::mutex mutex_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace quenby::platform
