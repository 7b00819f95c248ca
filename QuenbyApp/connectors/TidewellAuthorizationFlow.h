#pragma once

// One browser authorisation of the Tidewell suite over loopback: a PKCE
// verifier and a random state, the suite's authorisation page opened in the
// user's browser, and a small callback server on 127.0.0.1 (port 52736 unless
// configured otherwise) that waits for the redirect, answers the browser with
// a short plain-text page and hands the code back.
//
// `authorize` blocks: it runs as a background job, never on the main thread
// (it also opens the browser through the desktop opener, which may wait).
// `finish` may be called from any thread. The controller uses a fresh flow for
// every connect attempt; one attempt at a time per flow.

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quenby {
class DesktopOpener;
class Scheduler;
}  // namespace quenby

namespace quenby::app {

// What a successful attempt yields, for TidewellConnectorClient::exchange.
struct TidewellAuthorizationGrant {
    std::string code;
    std::string verifier;
    friend bool operator==(const TidewellAuthorizationGrant&, const TidewellAuthorizationGrant&) = default;
};

class TidewellAuthorizationFlow {
public:
    using Result = std::variant<TidewellAuthorizationGrant, std::exception_ptr>;

    // The callback port the suite application is registered with.
    static constexpr uint16_t defaultPort = 52736;
    static constexpr std::string_view callbackPath = "/connectors/tidewell/callback";
    static constexpr double waitSeconds = 300;
    // What one connection may cost: open at once (the oldest silent one makes
    // way for a newcomer, so the browser's callback is always heard however
    // many local peers come and go), its request head, and its time.
    static constexpr std::size_t openConnectionLimit = 16;
    static constexpr std::chrono::seconds connectionDeadline{30};
    static constexpr std::size_t headLimit = 16'384;
    static constexpr std::size_t codeLimit = 4'096;

    struct Configuration {
        // Serves the authorisation page; empty: the build's suite host.
        std::string accountsHost;
        // The only port the callback server listens on, named in the redirect
        // address; 0: one the system chooses for each attempt (tests, which
        // must not depend on the fixed one being free).
        uint16_t port = defaultPort;
    };

    // `scheduler` runs the waiting time-out (on uptime).
    TidewellAuthorizationFlow(DesktopOpener& opener, Scheduler& scheduler, Configuration configuration);
    // The build's suite host and the default port.
    TidewellAuthorizationFlow(DesktopOpener& opener, Scheduler& scheduler);
    // Ends a waiting attempt with the cancellation error and waits until its
    // authorize call has returned.
    ~TidewellAuthorizationFlow();
    TidewellAuthorizationFlow(const TidewellAuthorizationFlow&) = delete;
    TidewellAuthorizationFlow& operator=(const TidewellAuthorizationFlow&) = delete;

    // Runs one attempt and returns the code with this attempt's verifier.
    // Throws CancellationError when `stop` is (or gets) requested or finish()
    // is given it; ConnectorError::message for a random-generator failure, a
    // taken port, a browser that cannot be opened, the 300 s time-out or the
    // user's denial; LoopbackListenerError (Stage::create) when no socket can
    // be made. The port is closed and the secrets overwritten before it returns.
    TidewellAuthorizationGrant authorize(const std::string& appID, const std::vector<std::string>& scopes,
                                         std::stop_token stop = {});

    // Ends the waiting attempt with `result`; the first call wins and later
    // ones, or calls while none waits, do nothing. Thread-safe.
    void finish(Result result);

    // True from the moment the callback server listens until the attempt ends.
    bool isWaiting() const;
    // The current attempt's state and verifier; empty while idle.
    std::string currentState() const;
    std::string currentVerifier() const;

    // The address the suite sends the browser back to, for a callback server on `port`.
    static std::string redirectURI(uint16_t port);
    // The authorisation page address for these values, items in the suite's order.
    static std::string authorizationURL(std::string_view accountsHost, std::string_view appID,
                                        const std::vector<std::string>& scopes, std::string_view redirect,
                                        std::string_view state, std::string_view challenge);
    // The base64url (no padding) SHA-256 of the verifier.
    static std::string challengeFor(std::string_view verifier);

private:
    // The attempt's fields, shared with the time-out task so that a late task
    // finds the flow gone rather than freed.
    struct Core;
    DesktopOpener& opener_;
    Scheduler& scheduler_;
    const std::string accountsHost_;
    const uint16_t port_;
    std::shared_ptr<Core> core_;
};

}  // namespace quenby::app
