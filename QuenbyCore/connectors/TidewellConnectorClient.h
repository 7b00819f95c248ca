#pragma once

// The engine's only HTTP client of the Tidewell suite: the OAuth code exchange
// and refresh on the accounts host, and authenticated reads below "/open-apis/"
// on the open-platform host (the signed-in user, the calendar list, event
// instances and tasks). Every reply passes one sender that maps statuses and
// the suite's result codes onto ConnectorError.
//
// The client holds no tokens, pages or caches between calls, so its functions
// are safe from any thread. Each is a blocking call for a worker thread; its
// stop token is checked before every request (HttpTransportError, kind
// cancelled) and ends a running transfer. Transport, time-out and TLS failures
// are the HttpTransportError of the transfer, unchanged; a body that is not
// JSON is the parser's DecodingError, unchanged. Nothing secret is logged.

#include <chrono>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/connectors/ConnectorState.h"
#include "QuenbyCore/connectors/TidewellCredentials.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/HttpClient.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct TidewellClientConfiguration {
    // Host names, optionally with ":port"; reached over https only.
    std::string accountsHost;
    std::string openPlatformHost;
    // A PEM file of trusted authorities; none: the system's store.
    std::optional<std::string> caBundlePath;
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(25)};
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(45)};
    // Where "now" comes from for token expiries; none: the system clock.
    const Clock* clock = nullptr;
    // The user's time zone for the sync window and all-day dates; empty: the
    // zone the program follows (LocalTimeZone).
    std::string userTimeZone;

    // The build's suite hosts, the system's authorities and the time-outs above.
    static TidewellClientConfiguration production();
};

class TidewellConnectorClient {
public:
    static constexpr std::string_view redirectURI = "http://127.0.0.1:52736/connectors/tidewell/callback";
    static const std::vector<std::string>& calendarScopes();
    static constexpr std::string_view taskScope = "task:task:read";
    // Longest reply body read; one byte more is an invalid response.
    static constexpr std::size_t maxReplyBytes = 8'000'000;
    static constexpr std::chrono::seconds requestTimeout{60};

    explicit TidewellConnectorClient(TidewellClientConfiguration configuration = TidewellClientConfiguration::production());
    TidewellConnectorClient(const TidewellConnectorClient&) = delete;
    TidewellConnectorClient& operator=(const TidewellConnectorClient&) = delete;

    // The authorisation code and its PKCE verifier for tokens; `credentials`
    // holds the App ID and App Secret, `scopes` what was asked for. Returns a
    // copy of `credentials` with the token fields of the reply.
    TidewellCredentials exchange(const std::string& code, const std::string& verifier,
                                 const TidewellCredentials& credentials, const std::vector<std::string>& scopes,
                                 std::stop_token stop = {}) const;
    // Refresh-token grant. Without a refresh token, or with one whose expiry
    // is not later than now, ConnectorError::authorization and no request.
    TidewellCredentials refresh(const TidewellCredentials& credentials, std::stop_token stop = {}) const;
    // The signed-in user of `credentials.accessToken`.
    ConnectorAccount account(const TidewellCredentials& credentials, std::stop_token stop = {}) const;

    // The readable calendars, in the suite's order, without duplicates.
    std::vector<ConnectorCalendar> calendars(const std::string& token, std::stop_token stop = {}) const;
    // One snapshot of the selected calendars' events around today and, when
    // chosen, the user's tasks. All or nothing: any failure throws.
    ConnectorSnapshot sync(const ConnectorAccount& account, const ConnectorSelection& selection,
                           const std::vector<ConnectorCalendar>& calendars, const std::string& token, Timestamp now,
                           std::stop_token stop = {}) const;

private:
    TidewellCredentials tokenRequest(const TidewellCredentials& credentials,
                                     std::map<std::string, std::string> fields, std::stop_token stop) const;
    // One exchange; the reply's top-level object.
    Json send(const HttpRequest& request, std::stop_token stop) const;
    // GET below "/open-apis/" with the components percent-encoded one by
    // one and the query sorted by name; the reply's `data` object.
    Json get(const std::vector<std::string>& path, const std::string& token,
             const std::map<std::string, std::string>& query, std::stop_token stop) const;
    std::vector<ConnectorRecord> tasks(const ConnectorAccount& account, const std::string& token, Timestamp now,
                                       std::stop_token stop) const;
    Timestamp now() const;
    std::string userTimeZone() const;

    TidewellClientConfiguration configuration_;
    HttpClient http_;
};

}  // namespace quenby
