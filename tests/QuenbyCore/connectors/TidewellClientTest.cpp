#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <thread>

#include "QuenbyCore/connectors/ConnectorStore.h"
#include "QuenbyCore/connectors/TidewellConnectorClient.h"
#include "TidewellTestOutcome.h"
#include "support/DeepJSON.h"
#include "support/FakeTidewellSuite.h"

namespace quenby {
namespace {

using testing::FakeTidewellSuite;
using testing::ScriptedReply;
using testing::TestHttpsServer;

const Timestamp kNow = Timestamp::fromWholeUnixSeconds(1'780'000'000);

using tidewell_test::outcome;

class TidewellClientTest : public ::testing::Test {
protected:
    TidewellClientConfiguration configuration(const std::string& host) {
        TidewellClientConfiguration c;
        c.accountsHost = host;
        c.openPlatformHost = host;
        c.caBundlePath = FakeTidewellSuite::authorityFile();
        c.clock = &clock;
        c.userTimeZone = "Asia/Shanghai";
        return c;
    }

    TidewellCredentials connected() {
        suite.registerApp("cli_app", "app-secret");
        const std::string code = suite.approve(FakeTidewellSuite::challengeFor("verifier-0123456789"));
        return client.exchange(code, "verifier-0123456789", TidewellCredentials("cli_app", "app-secret"),
                               {"offline_access"});
    }

    // Replaces the user-information reply with `reply` for the next calls.
    void scriptUserInfo(ScriptedReply reply) {
        suite.server().reply("GET", "/open-apis/authen/v1/user_info", std::move(reply));
    }

    FakeTidewellSuite suite;
    ManualClock clock{kNow};
    TidewellConnectorClient client{configuration(suite.host())};
};

TEST_F(TidewellClientTest, CodeExchangeSendsTheVerifierAndFillsTheTokensFromTheReply) {
    suite.registerApp("cli_app", "app-secret");
    const std::string verifier = "d3ZlcmlmaWVyLXdpdGgtZW5vdWdoLWVudHJvcHktaGVyZQ";
    const std::string code = suite.approve(FakeTidewellSuite::challengeFor(verifier));
    TidewellCredentials start("cli_app", "app-secret");
    start.accountID = "kept-account";
    std::vector<std::string> scopes = {"offline_access"};
    scopes.insert(scopes.end(), TidewellConnectorClient::calendarScopes().begin(),
                  TidewellConnectorClient::calendarScopes().end());
    scopes.emplace_back(TidewellConnectorClient::taskScope);

    const TidewellCredentials got = client.exchange(code, verifier, start, scopes);

    EXPECT_FALSE(got.accessToken.empty());
    EXPECT_EQ(got.expiresAt, kNow.addingSeconds(7200));
    ASSERT_TRUE(got.refreshToken.has_value());
    EXPECT_EQ(got.refreshExpiresAt, kNow.addingSeconds(2'592'000));
    EXPECT_EQ(got.scopes, scopes);
    EXPECT_EQ(got.accountID, "kept-account");
    EXPECT_EQ(got.appID, "cli_app");
    EXPECT_EQ(got.appSecret, "app-secret");

    const auto requests = suite.server().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/oauth/v3/token");
    std::vector<std::string> names;
    for (const auto& header : requests[0].headers) names.push_back(header.first);
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "Content-Type", "Content-Length"}));
    EXPECT_EQ(Json::parse(requests[0].body),
              (Json{{"grant_type", "authorization_code"},
                    {"code", code},
                    {"redirect_uri", "http://127.0.0.1:52736/connectors/tidewell/callback"},
                    {"code_verifier", verifier},
                    {"scope", "offline_access calendar:calendar:read calendar:calendar.event:read task:task:read"},
                    {"client_id", "cli_app"},
                    {"client_secret", "app-secret"}}));
}

TEST_F(TidewellClientTest, TheSuiteRefusesAWrongVerifierAndASecondUseOfTheCode) {
    suite.registerApp("cli_app", "app-secret");
    const std::string code = suite.approve(FakeTidewellSuite::challengeFor("the-right-verifier"));
    const TidewellCredentials start("cli_app", "app-secret");
    EXPECT_EQ(outcome([&] { client.exchange(code, "another-verifier", start, {"offline_access"}); }),
              "authorization");
    EXPECT_EQ(outcome([&] { client.exchange(code, "the-right-verifier", start, {"offline_access"}); }),
              "authorization");
    const std::string second = suite.approve(FakeTidewellSuite::challengeFor("the-right-verifier"));
    EXPECT_EQ(outcome([&] { client.exchange(second, "the-right-verifier", TidewellCredentials("cli_app", "wrong"), {}); }),
              "authorization");
}

TEST_F(TidewellClientTest, TokenRepliesMustCarryAUsableTokenLifetimeAndScope) {
    struct Case {
        const char* name;
        Json reply;
        std::string expected;
    };
    const Json good = {{"code", 0}, {"access_token", "a"}, {"expires_in", 60}, {"scope", "x"}};
    const auto with = [&](const char* key, Json value) {
        Json reply = good;
        if (value.is_discarded()) {
            reply.erase(key);
        } else {
            reply[key] = std::move(value);
        }
        return reply;
    };
    const Json drop = Json(Json::value_t::discarded);
    const Case cases[] = {
        {"good", good, "none"},
        {"zero lifetime", with("expires_in", 0), "invalidResponse"},
        {"negative lifetime", with("expires_in", -30), "invalidResponse"},
        {"lifetime as text", with("expires_in", "7200"), "invalidResponse"},
        {"no lifetime", with("expires_in", drop), "invalidResponse"},
        {"empty token", with("access_token", ""), "invalidResponse"},
        {"no token", with("access_token", drop), "invalidResponse"},
        {"no scope", with("scope", drop), "invalidResponse"},
        {"no code", with("code", drop), "invalidResponse"},
        {"suite code", with("code", 20037), "authorization"},
    };
    const TidewellCredentials start("cli_app", "app-secret");
    for (const auto& c : cases) {
        suite.server().reply("POST", "/oauth/v3/token", ScriptedReply::json(200, c.reply.dump()));
        EXPECT_EQ(outcome([&] { client.exchange("code", "verifier", start, {}); }), c.expected) << c.name;
    }
}

TEST_F(TidewellClientTest, ExpiriesFollowTheReplyAndSaturateInsteadOfOverflowing) {
    const Timestamp distantFuture = Timestamp::fromReferenceSeconds(63'113'904'000.0);
    const Timestamp distantPast = Timestamp::fromReferenceSeconds(TidewellCredentials::kDistantPastReferenceSeconds);
    struct Case {
        Json expiresIn;
        Json refreshExpiresIn;
        Timestamp expiresAt;
        std::optional<Timestamp> refreshExpiresAt;
    };
    const Case cases[] = {
        {7200.5, -60, kNow.addingSeconds(7200.5), kNow.addingSeconds(-60)},
        {1e300, 1.7976931348623157e308, distantFuture, distantFuture},
        {std::numeric_limits<int64_t>::max(), -1e300, distantFuture, distantPast},
        {60, "3600", kNow.addingSeconds(60), std::nullopt},
    };
    for (const auto& c : cases) {
        const Json reply = {{"code", 0},
                            {"access_token", "a"},
                            {"expires_in", c.expiresIn},
                            {"refresh_token", "r"},
                            {"refresh_token_expires_in", c.refreshExpiresIn},
                            {"scope", " offline_access  task:task:read "}};
        suite.server().reply("POST", "/oauth/v3/token", ScriptedReply::json(200, reply.dump()));
        const auto got = client.exchange("code", "verifier", TidewellCredentials("id", "secret"), {});
        EXPECT_EQ(got.expiresAt, c.expiresAt) << c.expiresIn.dump();
        EXPECT_EQ(got.refreshExpiresAt, c.refreshExpiresAt) << c.refreshExpiresIn.dump();
        EXPECT_EQ(got.scopes, (std::vector<std::string>{"offline_access", "task:task:read"}));
    }
}

TEST_F(TidewellClientTest, ARefreshWithoutANewRefreshTokenClearsItAndTheNextRefreshAsksNobody) {
    const TidewellCredentials first = connected();
    suite.setTokenTerms({.issuesRefreshToken = false});
    clock.advance(100);

    const TidewellCredentials second = client.refresh(first);
    EXPECT_NE(second.accessToken, first.accessToken);
    EXPECT_EQ(second.expiresAt, kNow.addingSeconds(100 + 7200));
    EXPECT_FALSE(second.refreshToken.has_value());
    EXPECT_FALSE(second.refreshExpiresAt.has_value());
    EXPECT_EQ(second.scopes, first.scopes);
    const auto body = Json::parse(suite.server().requests().back().body);
    EXPECT_EQ(body, (Json{{"grant_type", "refresh_token"},
                          {"refresh_token", *first.refreshToken},
                          {"client_id", "cli_app"},
                          {"client_secret", "app-secret"}}));

    const size_t sent = suite.server().requests().size();
    EXPECT_EQ(outcome([&] { client.refresh(second); }), "authorization");
    EXPECT_EQ(suite.server().requests().size(), sent);
}

TEST_F(TidewellClientTest, ARefreshTokenThatIsNotStrictlyUnexpiredIsRefusedWithoutARequest) {
    const TidewellCredentials granted = connected();
    struct Case {
        std::optional<std::string> refreshToken;
        std::optional<Timestamp> refreshExpiresAt;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, kNow.addingSeconds(3600), "authorization"},
        {granted.refreshToken, kNow, "authorization"},
        {granted.refreshToken, kNow.addingSeconds(-1), "authorization"},
        {granted.refreshToken, std::nullopt, "none"},
    };
    for (const auto& c : cases) {
        TidewellCredentials credentials = granted;
        credentials.refreshToken = c.refreshToken;
        credentials.refreshExpiresAt = c.refreshExpiresAt;
        const size_t sent = suite.server().requests().size();
        EXPECT_EQ(outcome([&] { client.refresh(credentials); }), c.expected);
        EXPECT_EQ(suite.server().requests().size(), sent + (c.expected == "none" ? 1 : 0));
    }
}

TEST_F(TidewellClientTest, StatusesAndSuiteCodesMapOntoConnectorErrors) {
    TidewellCredentials credentials = connected();
    struct Case {
        int status;
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {200, R"({"code":99991663,"msg":"token invalid"})", "authorization"},
        {200, R"({"code":20002})", "authorization"},
        {500, R"({"code":99991679})", "authorization"},
        {200, R"({"code":1234,"msg":"no"})", "message:Tidewell请求未完成（错误码 1234），请检查应用权限后重试。"},
        {400, R"({"code":-7})", "message:Tidewell请求未完成（错误码 -7），请检查应用权限后重试。"},
        {500, R"({"code":0,"data":{"open_id":"o","tenant_key":"t"}})", "invalidResponse"},
        {302, R"({"code":0,"data":{"open_id":"o","tenant_key":"t"}})", "invalidResponse"},
        {403, "<html>forbidden</html>", "authorization"},
        {401, "", "authorization"},
        {429, R"({"code":0})", "message:Tidewell暂时限制了读取频率，请稍后重试。"},
        {200, "not json", "decoding"},
        // Nested too deep to copy: as malformed as text that is not JSON.
        {200, R"({"code":0,"data":{"open_id":"o","tenant_key":"t","detail":)" + testing::nestedArrays() + "}}",
         "decoding"},
        {200, "[]", "invalidResponse"},
        {200, R"({"code":"0","data":{}})", "invalidResponse"},
        {200, R"({"code":0.5,"data":{}})", "invalidResponse"},
        {200, R"({"code":0})", "invalidResponse"},
        {200, R"({"code":0,"data":[]})", "invalidResponse"},
        {200, R"({"code":0,"data":{"open_id":"o","tenant_key":"t"}})", "none"},
    };
    for (const auto& c : cases) {
        ScriptedReply reply = ScriptedReply::json(c.status, c.body);
        if (c.status == 302) reply.headers.emplace_back("Location", "/open-apis/elsewhere");
        scriptUserInfo(reply);
        EXPECT_EQ(outcome([&] { client.account(credentials); }), c.expected) << c.status << " " << c.body;
    }
    for (const auto& request : suite.server().requests()) EXPECT_NE(request.target, "/open-apis/elsewhere");
}

TEST_F(TidewellClientTest, ABodyOfExactlyTheLimitIsReadAndOneByteMoreIsNot) {
    const TidewellCredentials credentials = connected();
    const std::string head = R"({"code":0,"data":{"open_id":"o","tenant_key":"t","name":"n"},"pad":")";
    const std::string tail = R"("})";
    for (const size_t size : {TidewellConnectorClient::maxReplyBytes, TidewellConnectorClient::maxReplyBytes + 1}) {
        scriptUserInfo(ScriptedReply::json(200, head + std::string(size - head.size() - tail.size(), 'x') + tail));
        const std::string got = outcome([&] { EXPECT_EQ(client.account(credentials).name, "n"); });
        EXPECT_EQ(got, size == TidewellConnectorClient::maxReplyBytes ? "none" : "invalidResponse") << size;
    }
}

TEST_F(TidewellClientTest, TheAccountIsTheIdentityOfAppTenantAndUserWithABoundedName) {
    TidewellCredentials credentials = connected();
    const std::string longName(200, 'a');
    struct Case {
        Json data;
        std::optional<std::string> name;  // none: invalid response
    };
    const Case cases[] = {
        {{{"open_id", "ou_1"}, {"tenant_key", "tk"}, {"name", "王小明"}}, "王小明"},
        {{{"open_id", "ou_1"}, {"tenant_key", "tk"}}, "Tidewell用户"},
        {{{"open_id", "ou_1"}, {"tenant_key", "tk"}, {"name", 7}}, "Tidewell用户"},
        {{{"open_id", "ou_1"}, {"tenant_key", "tk"}, {"name", ""}}, ""},
        {{{"open_id", "ou_1"}, {"tenant_key", "tk"}, {"name", longName}}, longName.substr(0, 120)},
        // Characters are what the user sees: an accented letter at the cut stays whole.
        {{{"open_id", "ou_1"}, {"tenant_key", "tk"}, {"name", std::string(119, 'e') + "e\xCC\x81" + "fff"}},
         std::string(119, 'e') + "e\xCC\x81"},
        {{{"open_id", ""}, {"tenant_key", "tk"}}, std::nullopt},
        {{{"tenant_key", "tk"}}, std::nullopt},
        {{{"open_id", "ou_1"}, {"tenant_key", 3}}, std::nullopt},
    };
    for (const auto& c : cases) {
        suite.setUser(c.data);
        if (!c.name) {
            EXPECT_EQ(outcome([&] { client.account(credentials); }), "invalidResponse") << c.data.dump();
            continue;
        }
        const ConnectorAccount account = client.account(credentials);
        EXPECT_EQ(account.name, *c.name) << c.data.dump();
        EXPECT_EQ(account.id, ConnectorStore::identity({"tidewell", "cli_app", "tk", "ou_1"}));
        EXPECT_EQ(account.tenantID, "tk");
        EXPECT_EQ(account.appID, "cli_app");
    }
    const auto request = suite.server().requests().back();
    EXPECT_EQ(request.target, "/open-apis/authen/v1/user_info");
    std::vector<std::pair<std::string, std::string>> expected = {{"Host", suite.host()},
                                                                 {"Authorization", "Bearer " + credentials.accessToken}};
    EXPECT_EQ(request.headers, expected);

    credentials.accessToken = "not-issued";
    EXPECT_EQ(outcome([&] { client.account(credentials); }), "authorization");
}

TEST_F(TidewellClientTest, AnUnknownAuthorityAndAWrongHostAreRefused) {
    TidewellClientConfiguration untrusting = configuration(suite.host());
    untrusting.caBundlePath = testing::testCertificateFiles().unrelatedAuthority.string();
    const TidewellConnectorClient strange(untrusting);
    EXPECT_EQ(outcome([&] { strange.account(TidewellCredentials("id", "secret")); }),
              "transport:tls");

    FakeTidewellSuite otherHost(TestHttpsServer::Mode::tlsOtherHost);
    const TidewellConnectorClient misdirected(configuration(otherHost.host()));
    EXPECT_EQ(outcome([&] { misdirected.account(TidewellCredentials("id", "secret")); }),
              "transport:tls");
    EXPECT_TRUE(suite.server().requests().empty());
    EXPECT_TRUE(otherHost.server().requests().empty());
}

TEST_F(TidewellClientTest, AStopBeforeTheRequestSendsNothingAndOneDuringItEndsTheTransfer) {
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(outcome([&] { client.account(TidewellCredentials("id", "secret"), stopped.get_token()); }),
              "transport:cancelled");
    EXPECT_EQ(outcome([&] { client.refresh(connected(), stopped.get_token()); }),
              "transport:cancelled");
    EXPECT_EQ(suite.server().requests().size(), 1u);  // the exchange of connected()

    ScriptedReply held = ScriptedReply::json(200, R"({"code":0,"data":{"open_id":"o","tenant_key":"t"}})");
    held.held = true;
    scriptUserInfo(held);
    std::stop_source running;
    auto call = std::async(std::launch::async, [&] {
        return outcome([&] { client.account(TidewellCredentials("id", "secret"), running.get_token()); });
    });
    ASSERT_TRUE(suite.server().waitForRequests(2));
    running.request_stop();
    ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(call.get(), "transport:cancelled");
    suite.server().release();
}

}  // namespace
}  // namespace quenby
