// From the connect button to the prompt's appendix: the controller with the
// real authorisation flow on a loopback callback port of the system's choice
// (the fixed one held meanwhile: the road never needs it free), the real
// suite client against the fake suite, the real credential store on an
// in-memory secret store, and a browser that approves what it is shown.

#include <gtest/gtest.h>

#include "ConnectorControllerWorld.h"
#include "QuenbyCore/connectors/ConnectorContext.h"
#include "QuenbyCore/connectors/ConnectorCredentialStore.h"
#include "support/FakeBrowserOpener.h"
#include "support/FakeSecretStore.h"
#include "support/FakeTidewellSuite.h"
#include "support/LoopbackClient.h"

namespace quenby::app {
namespace {

using namespace connector_testing;
using testing::FakeSecretStore;
using testing::FakeTidewellSuite;
using Json = nlohmann::json;

// One query item of an address, as the flow encodes it (its values here
// need no percent-decoding: scopes are not read back).
std::string queryItem(const std::string& url, const std::string& name) {
    for (const char separator : {'?', '&'}) {
        const std::string key = separator + name + "=";
        if (const size_t at = url.find(key); at != std::string::npos) {
            const size_t from = at + key.size();
            return url.substr(from, url.find('&', from) - from);
        }
    }
    return {};
}

TEST(ConnectorWholeRoad, AConnectedAndScopedSuiteReachesTheAgentsPrompt) {
    const testing::LoopbackPortHolder fixedPort(TidewellAuthorizationFlow::defaultPort);
    ConnectorWorld w;
    FakeTidewellSuite suite;
    FakeSecretStore secrets;
    testing::FakeBrowserOpener browser;
    std::vector<std::string> opened;
    // The user approves whatever the suite's page shows; the browser follows
    // the redirect to the callback port.
    browser.setRespond([&](const std::string& url) -> std::optional<std::string> {
        opened.push_back(url);
        const std::string code = suite.approve(queryItem(url, "code_challenge"));
        return "/connectors/tidewell/callback?code=" + code + "&state=" + queryItem(url, "state");
    });

    const Timestamp now = w.clock.now();
    const auto seconds = [&](double offset) {
        return std::to_string(static_cast<int64_t>(now.addingSeconds(offset).unixSeconds()));
    };
    suite.registerApp("cli_road", "road-secret");
    suite.setUser({{"open_id", "ou_road"}, {"tenant_key", "tk_road"}, {"name", "林小满"}});
    suite.setCalendars({{{"calendar_id", "cal-team"}, {"summary", "团队日历"}, {"type", "primary"}, {"role", "owner"}},
                        {{"calendar_id", "cal-other"}, {"summary", "其他"}, {"type", "shared"}, {"role", "reader"}}});
    suite.setInstances("cal-team",
                       {{"items", Json::array({Json{{"event_id", "ev-1"},
                                                    {"summary", "季度规划评审"},
                                                    {"status", "confirmed"},
                                                    {"start_time", {{"timestamp", seconds(3600)}}},
                                                    {"end_time", {{"timestamp", seconds(7200)}}}}})}});
    suite.setTasks({Json{{"guid", "task-1"},
                         {"summary", "提交预算表"},
                         {"due", {{"timestamp", seconds(2 * 86400) + "000"}, {"is_all_day", false}}}}});

    TidewellClientConfiguration configuration;
    configuration.accountsHost = suite.host();
    configuration.openPlatformHost = suite.host();
    configuration.caBundlePath = FakeTidewellSuite::authorityFile();
    configuration.clock = &w.clock;
    configuration.userTimeZone = "Asia/Shanghai";
    ConnectorControllerDependencies deps = w.dependencies();
    deps.client = makeTidewellSuiteAccess(configuration);
    deps.credentials = makeConnectorCredentialAccess(w.root, secrets);
    deps.makeAuthorizer = makeTidewellAuthorizer(browser, w.main, {.accountsHost = suite.host(), .port = 0});
    w.controller = std::make_unique<ConnectorController>(std::move(deps));
    w.run();
    ConnectorController& controller = *w.controller;
    ASSERT_TRUE(controller.isLoaded());
    EXPECT_EQ(controller.statusTitle(), "未连接");

    // Connect: the exchange (the suite checks the PKCE pair), the account and
    // the calendars stored, the credentials on the secret store, and the first
    // sync (tasks only) at once.
    controller.connect(" cli_road ", "road-secret\n", true, true);
    w.run();
    ASSERT_FALSE(controller.errorMessage()) << *controller.errorMessage();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(queryItem(opened[0], "client_id"), "cli_road");
    const ConnectorState& connected = controller.state();
    ASSERT_TRUE(connected.account);
    EXPECT_EQ(connected.account->name, "林小满");
    EXPECT_EQ(connected.account->appID, "cli_road");
    ASSERT_EQ(connected.calendars.size(), 2u);
    EXPECT_EQ(connected.calendars[0].id, "cal-team");
    EXPECT_TRUE(connected.selection.includeTasks);
    ASSERT_TRUE(connected.snapshot);
    EXPECT_EQ(connected.snapshot->records.size(), 1u);
    const auto stored = ConnectorCredentialStore(w.root, secrets).load();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->accountID, connected.account->id);
    EXPECT_EQ(stored->appSecret, "road-secret");
    EXPECT_FALSE(stored->accessToken.empty());
    // Nothing secret in the state file.
    const std::string file = encodeConnectorState(w.store.load());
    EXPECT_EQ(file.find("road-secret"), std::string::npos);
    EXPECT_EQ(file.find(stored->accessToken), std::string::npos);

    // Nothing reaches a prompt before an agent is allowed.
    EXPECT_TRUE(ConnectorContext::load(w.store, "agent-1", w.clock.now()).isEmpty());

    // The scope and the agent saved: the sync of the changed selection is stored.
    w.clock.advance(60);
    controller.saveSelection({{"cal-team"}, true}, "agent-1");
    w.run();
    ASSERT_FALSE(controller.errorMessage()) << *controller.errorMessage();
    ASSERT_TRUE(controller.state().snapshot);
    EXPECT_EQ(controller.state().snapshot->records.size(), 2u);
    EXPECT_EQ(controller.statusTitle(), "已连接");
    w.expectPublishedEqualsFile();

    // The agent's prompt carries both records; another agent's carries nothing.
    const ConnectorContext context = ConnectorContext::load(w.store, "agent-1", w.clock.now());
    EXPECT_NE(context.appendix.find("季度规划评审"), std::string::npos);
    EXPECT_NE(context.appendix.find("提交预算表"), std::string::npos);
    EXPECT_NE(context.appendix.find("<connector_data>"), std::string::npos);
    ASSERT_TRUE(context.authorization);
    EXPECT_TRUE(ConnectorContext::load(w.store, "agent-2", w.clock.now()).isEmpty());
    // The panel's gate, answering from what the controller published, agrees.
    const auto gate = connectorDeliveryGate(w.mirror);
    EXPECT_TRUE(gate(*context.authorization, w.clock.now()));

    // A disconnect voids it and clears the secret store.
    controller.disconnect();
    w.run();
    EXPECT_FALSE(gate(*context.authorization, w.clock.now()));
    EXPECT_FALSE(ConnectorCredentialStore(w.root, secrets).load());
    EXPECT_TRUE(ConnectorContext::load(w.store, "agent-1", w.clock.now()).isEmpty());
}

}  // namespace
}  // namespace quenby::app
