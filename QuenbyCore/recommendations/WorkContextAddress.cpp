#include "QuenbyCore/recommendations/WorkContextAddress.h"

#include <cctype>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelimiter(unsigned char c) {
    return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' ||
           c == ',' || c == ';' || c == '=';
}
bool isHex(unsigned char c) { return std::isxdigit(c) != 0; }

// Whether every character of `part` is allowed there (`extra` lists the
// delimiters the part may hold) and every "%" starts an escape.
bool wellFormed(std::string_view part, std::string_view extra) {
    for (size_t i = 0; i < part.size(); ++i) {
        const auto c = static_cast<unsigned char>(part[i]);
        if (c == '%') {
            if (i + 2 >= part.size() || !isHex(static_cast<unsigned char>(part[i + 1])) ||
                !isHex(static_cast<unsigned char>(part[i + 2])))
                return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelimiter(c) && extra.find(static_cast<char>(c)) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

}  // namespace

std::optional<WorkContextAddress> WorkContextAddress::parse(std::string_view text) {
    WorkContextAddress out;
    std::string_view rest = text;
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        if (!wellFormed(rest.substr(hash + 1), ":@/?")) return std::nullopt;
        out.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        if (!wellFormed(rest.substr(question + 1), ":@/?")) return std::nullopt;
        out.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    // A scheme is a letter, then letters, digits, "+", "-" or ".", before the
    // first ":" that comes before any "/".
    const auto colon = rest.find(':');
    if (colon != std::string_view::npos && colon < rest.find('/')) {
        const std::string_view scheme = rest.substr(0, colon);
        if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
        for (char c : scheme)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
        out.scheme = text::asciiLowercased(scheme);
        rest = rest.substr(colon + 1);
    }
    if (rest.substr(0, 2) == "//") {
        out.hasAuthority = true;
        rest = rest.substr(2);
        const auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
            if (!wellFormed(authority.substr(0, at), ":")) return std::nullopt;
            out.hasUserInfo = true;
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority;
        if (!authority.empty() && authority[0] == '[') {
            const auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            if (!wellFormed(host.substr(1, host.size() - 2), ":")) return std::nullopt;
            authority = authority.substr(close + 1);
            if (!authority.empty() && authority[0] != ':') return std::nullopt;
            if (!authority.empty()) out.port = std::string(authority.substr(1));
        } else if (const auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
            host = authority.substr(0, portColon);
            out.port = std::string(authority.substr(portColon + 1));
        }
        for (char c : out.port)
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        if (host.empty() || host[0] != '[') {
            if (!wellFormed(host, "")) return std::nullopt;
        }
        out.host = std::string(host);
    } else if (out.scheme.empty() && rest.find(':') != std::string_view::npos &&
               rest.find(':') < rest.find('/')) {
        return std::nullopt;  // "1a:b": a colon in the first segment of a relative path
    }
    if (!wellFormed(rest, ":@/")) return std::nullopt;
    out.path = std::string(rest);
    return out;
}

WorkContextAddress WorkContextAddress::fileURL(const std::filesystem::path& absolutePath) {
    static constexpr char hex[] = "0123456789ABCDEF";
    WorkContextAddress out;
    out.scheme = "file";
    out.hasAuthority = true;
    for (char ch : absolutePath.string()) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c) || c == '/' || c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' ||
            c == '*' || c == '+' || c == ',' || c == ';' || c == '=' || c == ':' || c == '@') {
            out.path.push_back(ch);
        } else {
            out.path += '%';
            out.path += hex[c >> 4];
            out.path += hex[c & 15];
        }
    }
    return out;
}

std::string WorkContextAddress::string() const {
    std::string out;
    if (!scheme.empty()) out += scheme + ":";
    if (hasAuthority) {
        out += "//" + host;
        if (!port.empty()) out += ":" + port;
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::optional<std::filesystem::path> WorkContextAddress::standardizedFilePath() const {
    std::string decoded;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size()) {
            const char c = static_cast<char>(hexValue(path[i + 1]) * 16 + hexValue(path[i + 2]));
            if (c == '\0') return std::nullopt;
            decoded.push_back(c);
            i += 2;
        } else {
            decoded.push_back(path[i]);
        }
    }
    std::filesystem::path p(decoded);
    if (!p.is_absolute()) return std::nullopt;
    p = p.lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return std::filesystem::path(s);
}

}  // namespace quenby
