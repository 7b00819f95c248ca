#include <gtest/gtest.h>

#include <functional>

#include "DeliveryFixtures.h"
#include "QuenbyCore/delivery/ProactiveDeliveryGate.h"
#include "QuenbyCore/delivery/WorkSessionMonitor.h"

using namespace quenby;
using namespace quenby::testing;

namespace {

// The panel's state around one question to the gate. By default every test
// passes: runtime on with agent "a", a monitor started a minute ago on a calm
// desktop (30 s since the last input), a permit assessed 5 s ago, nothing
// presented and no surface exit.
struct GateHarness {
    ManualClock clock{deliveryTime(-60)};
    ManualScheduler scheduler{clock};
    NotificationCenter center;
    FakeActivityProbe probe;
    bool available = true;
    WorkSessionMonitor monitor{scheduler, probe, [this] { return available; }, {}, center, "Test.availability"};
    std::vector<ActiveWorkItem> items{deliveryItem("a"), deliveryItem("b")};
    std::optional<AmbrelSuggestion> current;
    DeliveryRuntimeState runtime{true, true, "a"};
    bool withMonitor = true;
    std::optional<Timestamp> lastPresentedAt;
    std::optional<Timestamp> lastSurfaceExitAt;
    bool connectorCurrent = true;
    int connectorChecks = 0;

    GateHarness() {
        monitor.start();
        scheduler.advance(60);
    }
    Timestamp now() const { return clock.now(); }

    // A card of `kind` about the first item, approved 5 s ago; the snapshot carries it.
    AmbrelSuggestion card(AmbrelSuggestionKind kind) {
        AmbrelSuggestion c = deliveryCard(kind, {items[0].id});
        approve(c, items, now().addingSeconds(-5));
        current = c;
        return c;
    }
    std::optional<std::string> denial(const AmbrelSuggestion& c) {
        const ProactiveDeliveryContext context{
            .runtime = runtime,
            .currentSuggestion = current,
            .workItems = items,
            .sessionMonitor = withMonitor ? &monitor : nullptr,
            .lastPresentedAt = lastPresentedAt,
            .lastSurfaceExitAt = lastSurfaceExitAt,
            .connectorContextIsCurrent =
                [this](const ConnectorContextAuthorization&, Timestamp) {
                    ++connectorChecks;
                    return connectorCurrent;
                },
        };
        return ProactiveDeliveryGate::denial(c, now(), context);
    }
};

ConnectorContextAuthorization authorizationFor(std::string agent) {
    ConnectorContextAuthorization a;
    a.revision = Uuid::random();
    a.accountID = "acct";
    a.agentID = std::move(agent);
    a.rootPath = "/tmp/connector";
    a.contentDigest = "digest";
    a.expiresAt = deliveryTime(3600);
    return a;
}

}  // namespace

TEST(ProactiveDeliveryGate, TestsRunInOrderAndTheFirstFailureAnswers) {
    using Kind = AmbrelSuggestionKind;
    struct Case {
        const char* name;
        Kind kind;
        std::function<void(GateHarness&, AmbrelSuggestion&)> setUp;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"all clear", Kind::nextStep, [](GateHarness&, AmbrelSuggestion&) {}, std::nullopt},
        {"stale connector wins over a paused runtime", Kind::nextStep,
         [](GateHarness& h, AmbrelSuggestion& c) {
             c.connectorAuthorization = authorizationFor("a");
             h.connectorCurrent = false;
             h.runtime.isEnabled = false;
         },
         "connector_context_no_longer_valid"},
        {"connector for another agent", Kind::workdayStart,
         [](GateHarness&, AmbrelSuggestion& c) { c.connectorAuthorization = authorizationFor("b"); },
         "connector_context_no_longer_valid"},
        {"connector without an authorised agent", Kind::nextStep,
         [](GateHarness& h, AmbrelSuggestion& c) {
             c.connectorAuthorization = authorizationFor("a");
             h.runtime.authorizedAgentID.reset();
         },
         "connector_context_no_longer_valid"},
        {"current connector passes", Kind::nextStep,
         [](GateHarness&, AmbrelSuggestion& c) { c.connectorAuthorization = authorizationFor("a"); }, std::nullopt},
        {"paused, return card", Kind::workdayStart, [](GateHarness& h, AmbrelSuggestion&) { h.runtime.isEnabled = false; },
         "product_paused"},
        {"paused, proactive card", Kind::progressRisk,
         [](GateHarness& h, AmbrelSuggestion&) { h.runtime.isEnabled = false; }, "product_paused"},
        {"no automatic work", Kind::longResume,
         [](GateHarness& h, AmbrelSuggestion&) { h.runtime.allowsAutomaticWork = false; },
         "automatic_work_unavailable"},
        {"no agent, return card", Kind::longResume,
         [](GateHarness& h, AmbrelSuggestion&) { h.runtime.authorizedAgentID.reset(); },
         "observed_content_not_authorized"},
        {"no agent, breakpoint card", Kind::breakpointResume,
         [](GateHarness& h, AmbrelSuggestion&) { h.runtime.authorizedAgentID.reset(); },
         "observed_content_not_authorized"},
        {"return card needs nothing else", Kind::longResume,
         [](GateHarness& h, AmbrelSuggestion& c) {
             h.withMonitor = false;
             c.proactivePermit.reset();
             h.lastPresentedAt = h.now().addingSeconds(-60);
         },
         std::nullopt},
        {"breakpoint card is proactive", Kind::breakpointResume,
         [](GateHarness&, AmbrelSuggestion& c) { c.proactivePermit.reset(); }, "delivery_no_semantic_permission"},
        {"permit before monitor", Kind::nextStep,
         [](GateHarness& h, AmbrelSuggestion& c) {
             c.proactivePermit.reset();
             h.withMonitor = false;
         },
         "delivery_no_semantic_permission"},
        {"permit 179.9 s old", Kind::nextStep,
         [](GateHarness& h, AmbrelSuggestion&) { h.scheduler.advance(174.9); },
         "delivery_activity_changed_after_assessment"},
        {"permit 180 s old", Kind::nextStep, [](GateHarness& h, AmbrelSuggestion&) { h.scheduler.advance(175); },
         "delivery_permission_expired"},
        {"snapshot moved on", Kind::nextStep, [](GateHarness& h, AmbrelSuggestion&) { h.current.reset(); },
         "delivery_candidate_or_work_changed"},
        {"no session monitor", Kind::nextStep, [](GateHarness& h, AmbrelSuggestion&) { h.withMonitor = false; },
         "delivery_activity_unavailable"},
        {"desktop context before the budget", Kind::commitmentDue,
         [](GateHarness& h, AmbrelSuggestion&) {
             h.probe.mirroring = true;
             h.lastPresentedAt = h.now().addingSeconds(-10);
         },
         "delivery_display_mirroring"},
        {"probe unavailable (no X11 session)", Kind::nextStep,
         [](GateHarness& h, AmbrelSuggestion&) {
             h.probe.idle.reset();
             h.probe.mirroring.reset();
             h.probe.frontmost.reset();
         },
         "delivery_session_unavailable"},
        {"presented 1,799 s ago", Kind::nextStep,
         [](GateHarness& h, AmbrelSuggestion&) { h.lastPresentedAt = h.now().addingSeconds(-1799); },
         "delivery_attention_budget_cooldown"},
        {"presented 1,800 s ago", Kind::nextStep,
         [](GateHarness& h, AmbrelSuggestion&) { h.lastPresentedAt = h.now().addingSeconds(-1800); }, std::nullopt},
        {"input pause 11.9 s", Kind::nextStep, [](GateHarness& h, AmbrelSuggestion&) { h.probe.idle = 11.9; },
         "delivery_waiting_for_input_pause"},
        {"input pause 12 s", Kind::nextStep, [](GateHarness& h, AmbrelSuggestion&) { h.probe.idle = 12; },
         std::nullopt},
        {"idle 120 s", Kind::waitingResolved, [](GateHarness& h, AmbrelSuggestion&) { h.probe.idle = 120; },
         "delivery_user_may_be_away"},
        {"idle 119.9 s", Kind::waitingResolved, [](GateHarness& h, AmbrelSuggestion&) { h.probe.idle = 119.9; },
         std::nullopt},
        {"surface exit 29 s ago", Kind::nextStep,
         [](GateHarness& h, AmbrelSuggestion&) { h.lastSurfaceExitAt = h.now().addingSeconds(-29); },
         "delivery_recent_surface_exit"},
        {"surface exit 30 s ago", Kind::nextStep,
         [](GateHarness& h, AmbrelSuggestion&) { h.lastSurfaceExitAt = h.now().addingSeconds(-30); }, std::nullopt},
    };
    for (const auto& c : cases) {
        GateHarness h;
        AmbrelSuggestion card = h.card(c.kind);
        c.setUp(h, card);
        if (h.current) h.current = card;
        EXPECT_EQ(h.denial(card), c.expected) << c.name;
    }
}

TEST(ProactiveDeliveryGate, ConnectorForAnotherAgentIsRefusedWithoutReadingItsState) {
    GateHarness h;
    AmbrelSuggestion card = h.card(AmbrelSuggestionKind::nextStep);
    card.connectorAuthorization = authorizationFor("b");
    EXPECT_EQ(h.denial(card), "connector_context_no_longer_valid");
    EXPECT_EQ(h.connectorChecks, 0);
    AmbrelSuggestion plain = h.card(AmbrelSuggestionKind::nextStep);
    EXPECT_EQ(h.denial(plain), std::nullopt);
    EXPECT_EQ(h.connectorChecks, 0) << "a card without a connector skips the test";
}

TEST(ProactiveDeliveryGate, ResumeGraceOfARecentlyStartedMonitor) {
    GateHarness h;
    h.monitor.stop(false);
    h.monitor.start();
    h.scheduler.advance(14);
    AmbrelSuggestion card = h.card(AmbrelSuggestionKind::nextStep);
    EXPECT_EQ(h.denial(card), "delivery_resume_grace");
    h.scheduler.advance(1);
    card = h.card(AmbrelSuggestionKind::nextStep);
    EXPECT_EQ(h.denial(card), std::nullopt);
}
