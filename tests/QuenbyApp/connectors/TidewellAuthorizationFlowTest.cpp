#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "QuenbyApp/connectors/TidewellAuthorizationFlow.h"
#include "QuenbyCore/capture/BackgroundWorkPolicy.h"
#include "QuenbyCore/connectors/ConnectorState.h"
#include "QuenbyCore/connectors/TidewellConnectorClient.h"
#include "QuenbyCore/foundation/LoopbackHttpListener.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "support/FakeBrowserOpener.h"
#include "support/FakeTidewellSuite.h"
#include "support/LoopbackClient.h"

using namespace quenby;
using namespace quenby::app;
using namespace std::chrono_literals;
using quenby::testing::FakeBrowserOpener;
using quenby::testing::LoopbackClient;
using quenby::testing::LoopbackPortHolder;

namespace {

const std::string kAccepted =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 66\r\nCache-Control: no-store\r\n"
    "Referrer-Policy: no-referrer\r\nConnection: close\r\n\r\n授权结果已返回Ambrel，请回到应用查看连接状态。";
const std::string kRejected =
    "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 57\r\n"
    "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n"
    "无效的授权回调，请从Ambrel重新发起连接。";

// The query items of an address, decoded by the listener's own parser.
std::vector<LoopbackQueryItem> queryOf(const std::string& url) {
    const auto path = url.find("/open-apis/");
    return LoopbackHttpRequest::parse("GET " + url.substr(path) + " HTTP/1.1\r\n\r\n").query;
}

std::string itemValue(const std::string& url, const std::string& name) {
    for (const auto& item : queryOf(url)) {
        if (item.name == name) return item.value.value_or("");
    }
    return "";
}

// Whether a listener of our own could take `port` now (as the next attempt would).
bool portIsFree(uint16_t port) {
    LoopbackHttpListener probe({}, [](const LoopbackHttpRequest&) { return std::optional<LoopbackHttpReply>(); });
    try {
        probe.listen(port);
        return true;
    } catch (const LoopbackListenerError&) {
        return false;
    }
}

std::string errorText(std::future<TidewellAuthorizationGrant>& outcome) {
    try {
        outcome.get();
    } catch (const ConnectorError& e) {
        return e.what();
    } catch (const CancellationError&) {
        return "<cancelled>";
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "<success>";
}

// Each attempt listens on a port the system chooses, while the fixed callback
// port is held by the test: no case depends on that port being free.
class TidewellAuthorizationFlowTest : public ::testing::Test {
protected:
    LoopbackPortHolder fixedPort{TidewellAuthorizationFlow::defaultPort};
    ManualClock clock;
    ManualScheduler scheduler{clock};
    FakeBrowserOpener browser;
    TidewellAuthorizationFlow flow{browser, scheduler, {.accountsHost = "accounts.test", .port = 0}};
    std::stop_source stopSource;
    std::future<TidewellAuthorizationGrant> outcome;
    std::string url;
    std::string state;
    uint16_t port = 0;  // the latest attempt's, from its redirect address

    // Starts an attempt and waits until the browser is asked to open the page.
    void TearDown() override {
        // A failed expectation must not leave an attempt waiting for ever.
        flow.finish(std::make_exception_ptr(CancellationError()));
        if (outcome.valid()) outcome.wait();
    }

    void start() {
        const std::size_t index = browser.urls().size();
        outcome = std::async(std::launch::async, [this] {
            return flow.authorize("cli_app", {"calendar:calendar:read", "task:task:read"}, stopSource.get_token());
        });
        auto opened = browser.waitForURL(index);
        ASSERT_TRUE(opened.has_value());
        url = *opened;
        state = itemValue(url, "state");
        port = FakeBrowserOpener::redirectPort(url);
        ASSERT_NE(port, 0);
    }
    // One request from a browser; what came back ("" when closed without reply).
    std::string fetch(const std::string& head) const {
        LoopbackClient client(port);
        if (!client.connected() || !client.send(head)) return "<no connection>";
        return client.readToEnd().value_or("<left open>");
    }
    std::string get(const std::string& target) const { return fetch("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"); }
    std::string callback(const std::string& query) { return get("/connectors/tidewell/callback?" + query); }
    bool ended() { return outcome.wait_for(10s) == std::future_status::ready; }
    bool stillWaiting() { return outcome.wait_for(30ms) == std::future_status::timeout && flow.isWaiting(); }
    void expectIdleAndPortFree() {
        EXPECT_FALSE(flow.isWaiting());
        EXPECT_EQ(flow.currentState(), "");
        EXPECT_EQ(flow.currentVerifier(), "");
        EXPECT_TRUE(portIsFree(port)) << port;
    }
};

}  // namespace

TEST_F(TidewellAuthorizationFlowTest, TheAuthorizeAddressCarriesEightItemsAndTheCodeComesBackWithItsVerifier) {
    start();
    EXPECT_EQ(url.rfind("https://accounts.test/open-apis/authen/v1/authorize?client_id=cli_app&response_type=code&", 0),
              0u)
        << url;
    EXPECT_NE(url.find("&scope=calendar%3Acalendar%3Aread%20task%3Atask%3Aread&"), std::string::npos) << url;
    const auto items = queryOf(url);
    ASSERT_EQ(items.size(), 8u);
    const std::vector<std::string> names{"client_id", "response_type",  "redirect_uri",          "scope",
                                         "state",     "code_challenge", "code_challenge_method", "prompt"};
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(items[i].name, names[i]);
    // The browser comes back where this attempt listens.
    EXPECT_EQ(items[2].value, "http://127.0.0.1:" + std::to_string(port) + "/connectors/tidewell/callback");
    EXPECT_NE(port, TidewellAuthorizationFlow::defaultPort);
    EXPECT_EQ(items[3].value, "calendar:calendar:read task:task:read");
    EXPECT_EQ(items[6].value, "S256");
    EXPECT_EQ(items[7].value, "consent");
    EXPECT_EQ(state.size(), 43u);
    EXPECT_EQ(state.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(flow.currentState(), state);
    EXPECT_TRUE(flow.isWaiting());

    // "+" stays "+", escapes are decoded.
    EXPECT_EQ(callback("code=ab+c%2Fd&state=" + state), kAccepted);
    ASSERT_TRUE(ended());
    const auto grant = outcome.get();
    EXPECT_EQ(grant.code, "ab+c/d");
    EXPECT_EQ(grant.verifier.size(), 43u);
    EXPECT_NE(grant.verifier, state);
    EXPECT_EQ(items[5].value, quenby::testing::FakeTidewellSuite::challengeFor(grant.verifier));
    expectIdleAndPortFree();
    // Nothing listens any more: a second callback finds no server.
    LoopbackClient late(port);
    EXPECT_FALSE(late.connected());
    EXPECT_EQ(late.connectError(), ECONNREFUSED);
}

TEST_F(TidewellAuthorizationFlowTest, ForeignAndMalformedCallbacksGetTheRejectionPageAndTheAttemptWaitsOn) {
    start();
    const std::string longCode(4'097, 'c');
    const std::vector<std::string> heads{
        "POST /connectors/tidewell/callback?code=c&state=" + state + " HTTP/1.1\r\n\r\n",
        "GET /favicon.ico HTTP/1.1\r\n\r\n",
        "GET /connectors/tidewell/callback/?code=c&state=" + state + " HTTP/1.1\r\n\r\n",
        "GET /connectors/tidewell/callback?code=c HTTP/1.1\r\n\r\n",
        "GET /connectors/tidewell/callback?code=c&state=" + state + "&state=" + state + " HTTP/1.1\r\n\r\n",
        "GET /connectors/tidewell/callback?code=c&state=wrong HTTP/1.1\r\n\r\n",
        "GET /connectors/tidewell/callback?code=c&state HTTP/1.1\r\n\r\n",
        "GET /connectors/tidewell/callback?state=" + state + " HTTP/1.1\r\n\r\n",
        "GET /connectors/tidewell/callback?code=&state=" + state + " HTTP/1.1\r\n\r\n",
        "GET /connectors/tidewell/callback?code&state=" + state + " HTTP/1.1\r\n\r\n",
        "GET /connectors/tidewell/callback?code=a&code=b&state=" + state + " HTTP/1.1\r\n\r\n",
        "GET /connectors/tidewell/callback?code=" + longCode + "&state=" + state + " HTTP/1.1\r\n\r\n",
        "GET /connectors/tidewell/callback?code=c%zz&state=" + state + " HTTP/1.1\r\n\r\n",
        "GET http://127.0.0.1:" + std::to_string(port) + "/connectors/tidewell/callback?code=c&state=" + state +
            " HTTP/1.1\r\n\r\n",
        "GET /connectors/tidewell/callback?code=c&state=" + state + "\r\n\r\n",
    };
    for (const auto& head : heads) EXPECT_EQ(fetch(head), kRejected) << head.substr(0, 120);
    EXPECT_TRUE(stillWaiting());

    // A path written with escapes is the callback's, and 4,096 characters of code are fine.
    const std::string code(4'096, 'k');
    EXPECT_EQ(get("/connectors%2Ftidewell/%63allback?state=" + state + "&code=" + code), kAccepted);
    ASSERT_TRUE(ended());
    EXPECT_EQ(outcome.get().code, code);
    expectIdleAndPortFree();
}

TEST_F(TidewellAuthorizationFlowTest, TheSuitesErrorEndsTheAttemptAfterTheAcceptancePage) {
    struct Case {
        std::string query;
        std::string outcome;
    };
    const std::string denial = "你取消了Tidewell授权，尚未建立新连接。";
    const std::vector<Case> cases{
        {"error=access_denied&state=", denial},
        {"code=c&error=access_denied&state=", denial},  // the error comes before the code
        {"error=&state=", denial},
        {"error&code=c&state=", "<success>"},  // an error without value is none
    };
    for (const auto& c : cases) {
        stopSource = {};
        start();
        EXPECT_EQ(callback(c.query + state), kAccepted) << c.query;
        ASSERT_TRUE(ended());
        EXPECT_EQ(errorText(outcome), c.outcome) << c.query;
        expectIdleAndPortFree();
    }
}

TEST_F(TidewellAuthorizationFlowTest, OversizedHeadsAndSilentConnectionsHoldNothingUp) {
    start();
    LoopbackClient speculative(port);  // a browser's preconnection that never sends
    ASSERT_TRUE(speculative.connected());
    LoopbackClient slow(port);
    ASSERT_TRUE(slow.send("GET /connectors/tidewell/cal"));
    {
        LoopbackClient oversized(port);
        std::string head = "GET /connectors/tidewell/callback?state=" + state + " HTTP/1.1\r\nX-Pad: ";
        head.append(16'385 - head.size(), 'p');
        ASSERT_TRUE(oversized.send(head));
        EXPECT_EQ(oversized.readToEnd(), "");
    }
    EXPECT_TRUE(stillWaiting());
    EXPECT_TRUE(speculative.staysOpenFor(20ms));
    EXPECT_EQ(callback("code=real&state=" + state), kAccepted);
    ASSERT_TRUE(ended());
    EXPECT_EQ(outcome.get().code, "real");
    // The attempt's end closed the connections that never finished.
    EXPECT_EQ(speculative.readToEnd(5s), "");
    EXPECT_EQ(slow.readToEnd(5s), "");
    expectIdleAndPortFree();
}

// No number of local peers keeps the browser out: a hundred empty connections,
// closed at once or left open, and the real callback is still answered.
TEST_F(TidewellAuthorizationFlowTest, AHundredEmptyConnectionsBeforeTheCallbackLeaveItAnswered) {
    for (const bool leftOpen : {false, true}) {
        SCOPED_TRACE(leftOpen ? "left open" : "closed at once");
        stopSource = {};
        start();
        std::vector<std::unique_ptr<LoopbackClient>> open;
        for (int i = 0; i < 100; ++i) {
            auto client = std::make_unique<LoopbackClient>(port);
            ASSERT_TRUE(client->connected()) << i;
            if (leftOpen) open.push_back(std::move(client));
        }
        EXPECT_TRUE(stillWaiting());
        EXPECT_EQ(callback("code=real&state=" + state), kAccepted);
        ASSERT_TRUE(ended());
        EXPECT_EQ(outcome.get().code, "real");
        // The attempt's end, or a newer peer, closed every one left open.
        for (auto& client : open) EXPECT_EQ(client->readToEnd(5s), "");
        expectIdleAndPortFree();
    }
}

TEST_F(TidewellAuthorizationFlowTest, EveryWayOutClosesThePortAndClearsTheSecrets) {
    {  // the controller abandons the attempt
        start();
        flow.finish(std::make_exception_ptr(CancellationError()));
        ASSERT_TRUE(ended());
        EXPECT_EQ(errorText(outcome), "<cancelled>");
        expectIdleAndPortFree();
        flow.finish(std::make_exception_ptr(CancellationError()));  // nothing waits: nothing happens
    }
    {  // the time-out runs on the scheduler's uptime
        start();
        scheduler.advance(299.5);
        EXPECT_TRUE(stillWaiting());
        scheduler.advance(0.5);
        ASSERT_TRUE(ended());
        EXPECT_EQ(errorText(outcome), "授权等待已超时，请重新连接。");
        expectIdleAndPortFree();
    }
    {  // success cancels the time-out
        start();
        EXPECT_EQ(callback("code=x&state=" + state), kAccepted);
        ASSERT_TRUE(ended());
        EXPECT_EQ(outcome.get().code, "x");
        EXPECT_EQ(scheduler.pendingCount(), 0u);
    }
    {  // a browser that cannot be opened
        browser.setOpens(false);
        outcome = std::async(std::launch::async, [this] { return flow.authorize("cli_app", {"s"}); });
        ASSERT_TRUE(ended());
        EXPECT_EQ(errorText(outcome), "无法打开浏览器，请稍后重试。");
        port = FakeBrowserOpener::redirectPort(browser.urls().back());
        expectIdleAndPortFree();
        EXPECT_EQ(scheduler.pendingCount(), 0u);
    }
    {  // cancelled before it starts: nothing opens
        const auto opened = browser.urls().size();
        std::stop_source stopped;
        stopped.request_stop();
        EXPECT_THROW(flow.authorize("cli_app", {"s"}, stopped.get_token()), CancellationError);
        EXPECT_EQ(browser.urls().size(), opened);
    }
}

// The configured port taken, and the default one (held by this test, or by
// any other program): the attempt fails before anything is opened. The
// default is the port the suite application is registered with.
TEST_F(TidewellAuthorizationFlowTest, ATakenPortFailsWithoutOpeningTheBrowser) {
    EXPECT_EQ(TidewellAuthorizationFlow::redirectURI(TidewellAuthorizationFlow::defaultPort),
              "http://127.0.0.1:52736/connectors/tidewell/callback");
    EXPECT_EQ(TidewellAuthorizationFlow::redirectURI(TidewellAuthorizationFlow::defaultPort),
              TidewellConnectorClient::redirectURI);
    LoopbackPortHolder configured(0);
    ASSERT_TRUE(configured.held());
    struct Case {
        const char* name;
        TidewellAuthorizationFlow::Configuration configuration;
    };
    const std::vector<Case> cases{
        {"the configured port", {.accountsHost = "accounts.test", .port = configured.port()}},
        {"the default port", {.accountsHost = "accounts.test"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TidewellAuthorizationFlow taken(browser, scheduler, c.configuration);
        try {
            taken.authorize("cli_app", {"s"});
            ADD_FAILURE() << "authorised on a taken port";
        } catch (const ConnectorError& e) {
            EXPECT_STREQ(e.what(), "本机授权回调端口不可用，请关闭其他连接操作后重试。");
        }
        EXPECT_TRUE(browser.urls().empty());
        EXPECT_EQ(scheduler.pendingCount(), 0u);
        EXPECT_FALSE(taken.isWaiting());
        EXPECT_EQ(taken.currentState(), "");
        EXPECT_EQ(taken.currentVerifier(), "");
    }
    configured.release();
    EXPECT_TRUE(portIsFree(configured.port()));
}

TEST_F(TidewellAuthorizationFlowTest, AFakeBrowserCompletesTheRoundTripOnItsOwn) {
    browser.setRespond([](const std::string& opened) -> std::optional<std::string> {
        return "/connectors/tidewell/callback?code=auto&state=" + itemValue(opened, "state");
    });
    const auto grant = flow.authorize("cli_app", {"s"});
    EXPECT_EQ(grant.code, "auto");
    EXPECT_EQ(browser.waitForReply(), kAccepted);
    port = FakeBrowserOpener::redirectPort(browser.urls().at(0));
    expectIdleAndPortFree();
}
