#pragma once

// The system's store of small secrets (the cloud session, the request
// journal's key), one item per service and account name. Interface only; the
// Linux implementation talks to the Secret Service on the session bus.
// Implementations never show a prompt and never fall back to a file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenby {

// Statuses in the keychain's numbering, which the cloud client reports.
namespace secret_status {
inline constexpr int32_t kSuccess = 0;
inline constexpr int32_t kItemNotFound = -25300;
// The item or its collection is locked; nothing asked the user to unlock it.
inline constexpr int32_t kLocked = -25308;
// No secret service answers on the bus.
inline constexpr int32_t kNoService = -25291;
// Any other failure of the store.
inline constexpr int32_t kFailed = -25293;
}  // namespace secret_status

using SecretBytes = std::vector<std::uint8_t>;

// A read's outcome: the bytes with kSuccess, kItemNotFound without bytes, or
// a failure status. kSuccess without bytes is a store that answered without
// data; the caller treats it as a failure.
struct SecretRead {
    int32_t status = secret_status::kSuccess;
    std::optional<SecretBytes> bytes;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The item of `service` and `account`. Never unlocks anything.
    virtual SecretRead read(const std::string& service, const std::string& account) = 0;
    // Replaces the item's bytes, or adds the item when there is none; kSuccess
    // or the failure status. A locked store refuses before anything changes.
    virtual int32_t write(const std::string& service, const std::string& account, const SecretBytes& data) = 0;
    // Deletes the item; kSuccess also when there was none.
    virtual int32_t remove(const std::string& service, const std::string& account) = 0;
};

}  // namespace quenby
