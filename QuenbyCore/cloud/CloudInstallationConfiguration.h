#pragma once

// What an installed copy was configured with when it was built:
// "share/ambrel/installation.json" in the copy's folder, beside "bin". Written
// at configure time and laid out by the installation with the program.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quenby {

struct CloudInstallationConfiguration {
    // Far above the one line it holds.
    static constexpr uint64_t kMaxFileBytes = 64u << 10;

    // The cloud service's base address; none when the copy was built without one.
    std::optional<std::string> cloudBaseURL;

    // The file of the copy whose program is `program` (".../bin/ambrel").
    static std::filesystem::path fileOf(const std::filesystem::path& program);

    // The configuration in `file`, read as a file of the installation
    // (readSuppliedFile: through links, a regular file of at most
    // kMaxFileBytes, never moved). A missing, unreadable or malformed file,
    // or a value that is not a non-empty string, configures nothing (logged).
    static CloudInstallationConfiguration read(const std::filesystem::path& file);
};

}  // namespace quenby
