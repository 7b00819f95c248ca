#pragma once

// An observed page or document address split into its parts, strictly: an
// address with characters that must be percent-encoded, a bad percent escape,
// a bad scheme or a bad port does not parse. The way observed addresses become
// destinations and destinations are reopened. Pure; thread-safe.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quenby {

struct WorkContextAddress {
    std::string scheme;  // lower case; empty for a relative reference
    bool hasAuthority = false;
    bool hasUserInfo = false;  // a user name or password before the host
    std::string host;
    std::string port;
    std::string path;  // percent-encoded, as written
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // nullopt when `text` is not a well-formed URI reference.
    static std::optional<WorkContextAddress> parse(std::string_view text);
    // The file URL of an absolute path ("file:///a%20b"); the path is taken as
    // it stands, without resolving links or dots.
    static WorkContextAddress fileURL(const std::filesystem::path& absolutePath);

    // The address text again (the scheme in lower case).
    std::string string() const;
    bool isFile() const { return scheme == "file"; }
    // A file URL's path decoded, "." and ".." resolved lexically, no trailing
    // "/" but for the root; nullopt when the path holds an encoded NUL or is
    // not absolute.
    std::optional<std::filesystem::path> standardizedFilePath() const;
};

}  // namespace quenby
