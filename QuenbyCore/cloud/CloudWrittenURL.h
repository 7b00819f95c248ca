#pragma once

// An address the cloud service hands over to be shown or opened (a payment
// code link, the terms and privacy pages): it must parse, and its scheme, host
// and path are then compared as the service wrote them, since the URL parser
// lower-cases the scheme and tidies the path.

#include <optional>
#include <string>

namespace quenby {

struct CloudWrittenURL {
    std::string scheme;  // before the first ":"
    std::string host;    // without user information and port
    std::string path;    // up to the query or fragment
    bool hasUser = false;
    bool hasPassword = false;

    // None unless the parser takes the text as an absolute address (of any
    // scheme) with an authority.
    static std::optional<CloudWrittenURL> parse(const std::string& text);
};

}  // namespace quenby
