#include "QuenbyApp/update/UpdateAddress.h"

#include "QuenbyCore/foundation/HttpClient.h"

namespace quenby::app {

namespace {

// Where the path of a parsed absolute address begins and ends.
std::pair<size_t, size_t> pathBounds(const std::string& url) {
    const size_t authority = url.find("://");
    const size_t start = authority == std::string::npos ? 0 : url.find_first_of("/?#", authority + 3);
    if (start == std::string::npos) return {url.size(), url.size()};
    if (url[start] != '/') return {start, start};
    const size_t end = url.find_first_of("?#", start);
    return {start, end == std::string::npos ? url.size() : end};
}

}  // namespace

std::optional<UpdateAddress> UpdateAddress::parse(const std::string& text) {
    const auto parts = HttpClient::parseUrl(text);
    if (!parts) return std::nullopt;
    UpdateAddress address;
    address.url = parts->url;
    address.scheme = parts->scheme;
    address.host = parts->host;
    // curl reads "https:///x" as the host "x"; the address itself names none.
    if (const size_t slashes = text.find("://"); slashes != std::string::npos && text.compare(slashes + 3, 1, "/") == 0) {
        address.host.clear();
    }
    address.hasUserInformation = parts->user.has_value() || parts->password.has_value();
    address.hasFragment = parts->fragment.has_value();
    const auto [start, end] = pathBounds(address.url);
    address.path = start < end ? address.url.substr(start, end - start) : "/";
    return address;
}

std::string UpdateAddress::pathExtension() const {
    const size_t slash = path.rfind('/');
    const std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = segment.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return segment.substr(dot + 1);
}

std::string UpdateAddress::withPathSuffix(const std::string& suffix) const {
    const auto [start, end] = pathBounds(url);
    std::string out = url;
    if (start == end) return out.insert(start, "/" + suffix);
    return out.insert(end, suffix);
}

}  // namespace quenby::app
