#include "QuenbyCore/cloud/CloudWrittenURL.h"

#include <algorithm>

#include "QuenbyCore/foundation/HttpClient.h"

namespace quenby {

std::optional<CloudWrittenURL> CloudWrittenURL::parse(const std::string& text) {
    const auto parsed = HttpClient::parseUrl(text, true);
    if (!parsed) return std::nullopt;
    const auto colon = text.find(':');
    if (colon == std::string::npos || text.compare(colon, 3, "://") != 0) return std::nullopt;

    CloudWrittenURL url;
    url.scheme = text.substr(0, colon);
    url.hasUser = parsed->user.has_value();
    url.hasPassword = parsed->password.has_value();

    const auto authorityStart = colon + 3;
    const auto authorityEnd = std::min(text.find_first_of("/?#", authorityStart), text.size());
    std::string authority = text.substr(authorityStart, authorityEnd - authorityStart);
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // A port follows the last ":" outside an IPv6 literal's brackets.
    const auto bracket = authority.rfind(']');
    const auto port = authority.rfind(':');
    if (port != std::string::npos && (bracket == std::string::npos || port > bracket)) authority.erase(port);
    url.host = authority;

    const auto pathEnd = std::min(text.find_first_of("?#", authorityEnd), text.size());
    url.path = text.substr(authorityEnd, pathEnd - authorityEnd);
    return url;
}

}  // namespace quenby
