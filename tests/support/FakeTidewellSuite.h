#pragma once

// A stand-in for the Tidewell suite over loopback HTTPS: one server plays both
// the accounts host (the token endpoint, which checks the PKCE pair of each
// issued code) and the open-platform host (the user, calendars, event
// instances and tasks behind issued access tokens). Replies scripted on the
// server for an exact method and target take precedence, for malformed and
// oversized replies. Thread-safe.

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TestHttpsServer.h"

namespace quenby::testing {

class FakeTidewellSuite {
public:
    using Json = nlohmann::json;

    explicit FakeTidewellSuite(TestHttpsServer::Mode mode = TestHttpsServer::Mode::tls);

    TestHttpsServer& server() { return server_; }
    // "127.0.0.1:<port>": the host of both the accounts and the open platform.
    std::string host() const;
    // The PEM of the authority that signed the server's certificate.
    static std::string authorityFile();

    // The base64url SHA-256 of `verifier`, as a browser flow sends it.
    static std::string challengeFor(const std::string& verifier);

    // The one registered application.
    void registerApp(const std::string& appID, const std::string& appSecret);
    // The code the user's approval in the browser yields for `challenge`;
    // usable once, and only with the client's loopback redirect address.
    std::string approve(const std::string& challenge);

    // What the next token replies hold: lifetimes (none: member left out),
    // whether a refresh token is issued, and the granted scope (none: the
    // requested one; a refresh keeps the last grant).
    struct TokenTerms {
        Json expiresIn = 7200;
        Json refreshExpiresIn = 2'592'000;
        bool issuesRefreshToken = true;
        std::optional<std::string> grantedScope;
    };
    void setTokenTerms(TokenTerms terms);
    // Makes `token` a valid access token without a grant, for read tests.
    void issueAccessToken(const std::string& token);

    void setUser(Json data);
    // Calendar entries, listed `pageSize` to a page with tokens "cal-2", ...
    void setCalendars(std::vector<Json> entries, std::size_t pageSize = 100);
    // The `data` objects of the calendar list, exactly (page_token included),
    // served in order: the first without a token, then one per request that
    // carries any token.
    void setCalendarPages(std::vector<Json> pages);
    // The `data` object of a calendar's instance view.
    void setInstances(const std::string& calendarID, Json data);
    // Task items, `pageSize` to a page with tokens "task-2", ...
    void setTasks(std::vector<Json> items, std::size_t pageSize = 100);
    void setTaskPages(std::vector<Json> pages);

private:
    std::optional<ScriptedReply> answer(const RecordedRequest& request);
    ScriptedReply token(const RecordedRequest& request);
    ScriptedReply grant(const std::string& scope);
    static std::vector<Json> paged(std::vector<Json> items, std::size_t pageSize, const char* listName,
                                   const char* tokenPrefix);

    std::mutex mutex_;
    std::string appID_;
    std::string appSecret_;
    std::map<std::string, std::string> pendingCodes_;  // code -> challenge
    std::set<std::string> accessTokens_;
    std::map<std::string, std::string> refreshTokens_;  // token -> granted scope
    TokenTerms terms_;
    int issued_ = 0;
    Json user_ = Json::object();
    std::vector<Json> calendarPages_;
    std::map<std::string, Json> instances_;
    std::vector<Json> taskPages_;
    size_t calendarPage_ = 0;
    size_t taskPage_ = 0;
    TestHttpsServer server_;  // last: its threads stop before the state above goes
};

}  // namespace quenby::testing
