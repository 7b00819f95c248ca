#pragma once

// One HTTP exchange over libcurl under a fixed per-client policy: the peer's
// certificate and host name are always checked, nothing is redirected, cached
// or stored as a cookie, exactly the caller's headers are sent and loopback is
// never proxied. A reply's body is held or streamed to the caller, under a
// bound. Calls may run concurrently and share one connection cache.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenby {

// Network, time-out, TLS and cancellation failures of one exchange. The text
// is libcurl's description; it never holds a body or a header.
class HttpTransportError : public std::runtime_error {
public:
    enum class Kind { network, timeout, tls, cancelled, refused, other };

    HttpTransportError(Kind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

struct HttpClientPolicy {
    // A PEM file of trusted authorities; none: the system's store.
    std::optional<std::string> caBundlePath;
    // The authorities of `caBundlePath` are trusted besides the system's
    // store instead of in its place.
    bool caBundleAddsToSystemStore = false;
    // Longest wait for further data, and longest whole exchange.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(20)};
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(30)};
    // Longest wait for the connection and its TLS handshake; none: the total.
    std::optional<std::chrono::milliseconds> connectTimeout;
    // A reply body past this many bytes ends the transfer: before the body
    // when its announced length is over, else at its first byte over.
    std::size_t maxBodyBytes = 16u * 1024u * 1024u;
    // Plain http is accepted only to localhost, 127.0.0.1 and ::1, and only when set.
    bool allowsLoopbackHttp = false;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    // A shorter bound of this request alone; the policy's total still holds.
    std::optional<std::chrono::milliseconds> timeout;
    // When set, a 200 reply's body is handed here in pieces as it arrives and
    // never held, for downloads larger than memory should keep; the bodies of
    // other replies (redirects, error pages) are read and dropped, unbounded.
    // Answering false ends the exchange with a HttpTransportError.
    std::function<bool(std::string_view)> bodySink;
};

struct HttpResponse {
    long status = 0;
    // The body as received (empty when streamed to the request's sink); when
    // `bodyOverLimit`, the transfer stopped at the limit and the body is
    // incomplete.
    std::string body;
    bool bodyOverLimit = false;
    // Where a redirect reply points, resolved against the request's address;
    // none when the reply names nowhere. It is never followed.
    std::optional<std::string> redirectUrl;
};

// An absolute address as curl's URL parser reads it; absent parts are none.
struct UrlParts {
    std::string url;  // written back by the parser
    std::string scheme;
    std::string host;  // an IPv6 host in brackets
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

class HttpClient {
public:
    explicit HttpClient(HttpClientPolicy policy = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const HttpClientPolicy& policy() const noexcept;

    // Runs one exchange to its end. A stop request aborts it at once. Throws
    // HttpTransportError; a reply of any status is returned.
    HttpResponse perform(const HttpRequest& request, std::stop_token stop = {}) const;

    // None when the text is not an absolute address of a known scheme, or of
    // any scheme when `anyScheme` (links that are shown, never fetched).
    static std::optional<UrlParts> parseUrl(const std::string& text, bool anyScheme = false);

    // The hosts to which plain http may go when the policy allows it.
    static bool isLoopbackHost(const std::string& host);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

}  // namespace quenby
