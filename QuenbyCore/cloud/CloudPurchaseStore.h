#pragma once

// The purchase intents of one data root: one small file per user and endpoint
// in the folder "cloud/purchases", so a started order is found again after a
// lost reply or a restart. Keeps nothing in memory; used only by the data
// root's account service, so each file has one writer. Files are never deleted.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "QuenbyCore/cloud/CloudCommerceRecords.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

class CloudPurchaseStore {
public:
    // Far above any intent: a few hundred bytes.
    static constexpr uint64_t kMaxFileBytes = 1u << 20;

    // `clock` dates what is moved aside; it outlives the store.
    explicit CloudPurchaseStore(std::filesystem::path root, const Clock& clock = SystemClock::shared())
        : root_(std::move(root)), clock_(&clock) {}

    const std::filesystem::path& root() const { return root_; }
    // The hex SHA-256 of the user's UUID text, a line feed and the endpoint, + ".json".
    std::filesystem::path fileFor(const Uuid& userId, const std::string& endpoint) const;

    // Replaces the user's intent on `endpoint` atomically (folder 0700, file
    // 0600, synced). The intent's own endpointDigest is written as it is.
    // Throws std::system_error or EncodingError.
    void save(const CloudPurchaseIntent& intent, const std::string& endpoint) const;

    // None when no file is there; a link (never followed), a folder or a file
    // over kMaxFileBytes in its place is moved aside (logged) and counts as
    // none. An unreadable or undecodable file throws (std::system_error,
    // DecodingError) and is left as it is; one of another user or endpoint
    // throws CloudServiceError::recoveryUnavailable.
    std::optional<CloudPurchaseIntent> load(const Uuid& userId, const std::string& endpoint) const;

    // Moves the user's file on `endpoint` aside as "<name>.damaged-<time>"
    // (kept, never deleted) so a new intent can be written; none when there is
    // no file. Throws std::system_error.
    std::optional<std::filesystem::path> moveAside(const Uuid& userId, const std::string& endpoint,
                                                   Timestamp now) const;

private:
    std::filesystem::path root_;
    const Clock* clock_;
};

}  // namespace quenby
