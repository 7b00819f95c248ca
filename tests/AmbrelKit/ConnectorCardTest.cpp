#include "DeliveryHarness.h"
#include "QuenbyCore/connectors/ConnectorContext.h"
#include "QuenbyCore/foundation/NotificationCenter.h"

namespace ambrel::testing {
namespace {

// A shown card that carries the authorisation of a suite appendix, with the
// panel's real gate on the harness's connector folder.
struct ConnectorCard : DeliveryHarness {
    ConnectorStore connectors{dir / "connectors"};
    // What the connector's one writer publishes after each save; the gate reads only this.
    std::shared_ptr<ConnectorPublishedState> published = std::make_shared<ConnectorPublishedState>(dir / "connectors");

    ConnectorState sharedState() const {
        ConnectorState state;
        state.account = ConnectorAccount{"acc", "n", "t", "a"};
        state.selection.includeTasks = true;
        state.authorizedAgentID = "agent";  // the harness runtime's agent
        ConnectorRecord task;
        task.id = "t";
        task.kind = ConnectorRecordKind::task;
        task.title = "提交周报";
        state.snapshot = ConnectorSnapshot{now().addingSeconds(-60), now(), now(), {task}, {}};
        return state;
    }
    // The card on screen, its authorisation from the stored state.
    AmbrelSuggestion showCard() {
        connectorGate = connectorDeliveryGate(published);
        connectors.save(sharedState());
        published->publish(connectors.load());
        startDelivery();
        AmbrelSuggestion c = returnCard();
        c.connectorAuthorization = ConnectorContext::load(connectors, "agent", now()).authorization;
        EXPECT_TRUE(c.connectorAuthorization);
        model->beginRecommendation(pending(c, 0, "session_resume"), false);
        advance(1);
        EXPECT_EQ(state().surface, Surface::suggestion);
        return c;
    }
    // A save of the connector state as the controller makes it, and its notification.
    void saveConnector(const std::function<void(ConnectorState&)>& change) {
        ConnectorState state = connectors.load();
        change(state);
        connectors.save(state);
        published->publish(state);
        center.post(notifications::connectorChanged, connectors.rootPath().string());
        run();
    }
};

TEST_F(ConnectorCard, AShownCardWhoseAppendixASaveMadeStaleIsDropped) {
    const AmbrelSuggestion c = showCard();
    ASSERT_EQ(state().surface, Surface::suggestion);

    // A save that leaves the appendix current keeps the card.
    saveConnector([&](ConnectorState& s) { s.lastAttemptAt = now(); });
    EXPECT_EQ(state().surface, Surface::suggestion);
    ASSERT_TRUE(state().suggestion);
    EXPECT_EQ(state().suggestion->id, c.id);

    // The same selection saved again renews the revision: the card goes.
    saveConnector([](ConnectorState& s) { s.authorizationRevision = Uuid::random(); });
    EXPECT_EQ(state().surface, Surface::capsule);
}

}  // namespace
}  // namespace ambrel::testing
