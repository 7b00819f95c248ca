#pragma once

// Reading the update's addresses (feed, archive, signature) with curl's URL
// parser, so that what is checked is what the transfer will use.

#include <optional>
#include <string>

namespace quenby::app {

struct UpdateAddress {
    std::string url;  // as the parser writes it back
    std::string scheme;
    std::string host;
    bool hasUserInformation = false;
    bool hasFragment = false;
    std::string path;  // "/" at least

    // None when `text` is not an absolute address of a known scheme.
    static std::optional<UpdateAddress> parse(const std::string& text);

    // An https address with a host and no user name or password.
    bool isSecureWithHost() const { return scheme == "https" && !host.empty() && !hasUserInformation; }
    // The last path segment's extension, without the dot, case kept; empty when none.
    std::string pathExtension() const;
    // The same address with `suffix` appended to its path (query and fragment kept).
    std::string withPathSuffix(const std::string& suffix) const;
};

}  // namespace quenby::app
