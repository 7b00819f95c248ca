#pragma once

// Downloads an accepted archive into the private staging folder of one channel
// and verifies it there. A verified file already in place is reused without
// any network access.

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "QuenbyApp/update/AmbrelUpdateArchive.h"

namespace quenby::app {

// How the update's transfers (feed and archive) reach the network: the peer's
// certificate and host are always checked.
struct AmbrelUpdateTransferPolicy {
    // A PEM file of authorities trusted besides the system's store; none: the
    // system's store alone.
    std::optional<std::string> extraAuthorityFile;
    // Longest wait for further data, and longest whole transfer.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(180)};

    // The shipped policy: the system's store. A build configured for the
    // end-to-end tests also trusts the file named by AMBREL_TEST_CA_FILE.
    static AmbrelUpdateTransferPolicy standard();
};

class AmbrelUpdatePreparer {
public:
    explicit AmbrelUpdatePreparer(std::filesystem::path cacheDirectory,
                                  AmbrelUpdateTransferPolicy policy = AmbrelUpdateTransferPolicy::standard());

    // "<caches>/<identifier>/PreparedUpdates/<channel>".
    const std::filesystem::path& cacheDirectory() const { return cacheDirectory_; }

    // Blocking; run it away from the main thread. Makes sure a verified copy of
    // `archive` lies in the staging folder (0700) as "<identifier>.<extension>"
    // and answers its path; older ".zip" and ".dmg" files there are removed.
    // Throws AmbrelUpdateCancelled when `stop` is requested, AmbrelUpdateError
    // code 3 for a body of the wrong size or signature (also one longer than
    // announced), code 4 for a reply that is not 200 or whose final address is
    // not https, quenby::HttpTransportError for transfer failures and
    // std::system_error for the file system. No temporary file is left behind.
    std::filesystem::path prepare(const AmbrelUpdateArchive& archive, std::stop_token stop = {}) const;

    friend bool operator==(const AmbrelUpdatePreparer& a, const AmbrelUpdatePreparer& b) {
        return a.cacheDirectory_ == b.cacheDirectory_;
    }

private:
    std::filesystem::path cacheDirectory_;
    AmbrelUpdateTransferPolicy policy_;
};

}  // namespace quenby::app
