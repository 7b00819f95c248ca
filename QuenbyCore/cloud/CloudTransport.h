#pragma once

// The one road to the cloud service: tests the configured endpoint, joins the
// call's path to it, sends one JSON request with an optional bearer token and
// hands back the reply's JSON, or throws a typed failure. It chooses no paths,
// holds no tokens and retries nothing.

#include <optional>
#include <stop_token>
#include <string>

#include "QuenbyCore/foundation/HttpClient.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby {

class CloudTransport {
public:
    static constexpr std::size_t maxReplyBytes = 2'097'152;
    static constexpr std::chrono::seconds requestTimeout{60};

    // Production: the system's trusted authorities, 20 s idle / 30 s whole exchange.
    explicit CloudTransport(bool allowsLoopback);
    // The HTTP client's policy as given (its trusted authorities and time-outs);
    // the reply bound and the loopback rule are the transport's own.
    CloudTransport(bool allowsLoopback, HttpClientPolicy policy);

    bool allowsLoopback() const noexcept { return allowsLoopback_; }

    // The endpoint, trimmed and parsed, as curl writes it back; throws
    // CloudServiceError::insecureEndpoint when it is refused.
    static std::string validated(const std::string& endpoint, bool allowsLoopback);

    // The endpoint's own path and `path` joined by exactly one slash.
    static std::string joined(const std::string& validatedEndpoint, const std::string& path);

    // One exchange; a 2xx reply's body parsed as JSON (a parse failure is
    // passed on as parseJSON's DecodingError). Throws CloudServiceError
    // (insecureEndpoint, recoveryUnavailable), CloudHTTPFailure or HttpTransportError.
    Json request(const std::string& endpoint, const std::string& path, const std::string& method,
                 const std::optional<std::string>& body, const std::optional<std::string>& token,
                 std::stop_token stop = {}) const;

    // The reply decoded by the caller's reply-form decoder.
    template <class T, class Decode>
    T request(const std::string& endpoint, const std::string& path, const std::string& method,
              const std::optional<std::string>& body, const std::optional<std::string>& token, Decode decode,
              std::stop_token stop = {}) const {
        return decode(request(endpoint, path, method, body, token, std::move(stop)));
    }

    // For optional reply types: a JSON null is no value.
    template <class T, class Decode>
    std::optional<T> requestOptional(const std::string& endpoint, const std::string& path, const std::string& method,
                                     const std::optional<std::string>& body, const std::optional<std::string>& token,
                                     Decode decode, std::stop_token stop = {}) const {
        Json reply = request(endpoint, path, method, body, token, std::move(stop));
        if (reply.is_null()) return std::nullopt;
        return decode(reply);
    }

    // The error code of a failure reply's body, "SERVICE_UNAVAILABLE" when it
    // carries none of the accepted form.
    static std::string failureCode(const std::string& body);

private:
    bool allowsLoopback_;
    HttpClient client_;
};

}  // namespace quenby
