#include <gtest/gtest.h>

#include "support/FakeDesktopSession.h"
#include "support/FakeWorkspace.h"
#include "QuenbyCore/capture/AmbrelRuntime.h"
#include "QuenbyCore/capture/AutomaticWorkAvailability.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby {
namespace {

using testing::FakeDesktopSession;
using testing::FakeWorkspace;

struct RuntimeFixture : ::testing::Test {
    ManualClock clock;
    ManualScheduler main{clock};
    FakeDesktopSession desktop;
    FakeWorkspace workspace;
    NotificationCenter center;
    InMemoryPreferences defaults;
    AutomaticWorkAvailability availability{desktop, workspace, main, center};
    int posts = 0;
    NotificationCenter::Subscription subscription =
        center.addObserver(AmbrelRuntime::didChange, [this](const Notification& n) {
            ++posts;
            objects.push_back(n.object);
        });
    std::vector<std::string> objects;

    std::unique_ptr<AmbrelRuntime> makeRuntime() {
        return std::make_unique<AmbrelRuntime>(defaults, availability, center);
    }
};

TEST_F(RuntimeFixture, StoredSwitchIsReadOnceAndOnlyBooleansCount) {
    struct Case {
        std::optional<Json> stored;
        bool enabled;
        bool explicitChoice;
    };
    const Case cases[] = {
        {std::nullopt, false, false},
        {Json(true), true, true},
        {Json(false), false, true},
        {Json("true"), false, false},
        {Json(1), false, false},
    };
    for (const auto& c : cases) {
        defaults.remove(AmbrelRuntime::enabledDefaultsKey);
        if (c.stored) defaults.set(AmbrelRuntime::enabledDefaultsKey, *c.stored);
        auto runtime = makeRuntime();
        SCOPED_TRACE(c.stored ? c.stored->dump() : "absent");
        EXPECT_EQ(runtime->isEnabled(), c.enabled);
        EXPECT_EQ(runtime->hasExplicitChoice(), c.explicitChoice);
        EXPECT_EQ(runtime->revision(), 0u);
        EXPECT_EQ(runtime->allowsActivityMonitoring(), c.enabled);
        // Reading the switch later does not re-read the preferences.
        defaults.set(AmbrelRuntime::enabledDefaultsKey, !c.enabled);
        EXPECT_EQ(runtime->isEnabled(), c.enabled);
    }
    EXPECT_EQ(posts, 0);
}

TEST_F(RuntimeFixture, FirstExplicitChoiceRaisesRevisionEvenWithoutChange) {
    auto runtime = makeRuntime();
    runtime->setEnabled(false);
    EXPECT_EQ(defaults.value(AmbrelRuntime::enabledDefaultsKey), Json(false));
    EXPECT_EQ(defaults.value(AmbrelRuntime::migrationVersionDefaultsKey), Json(1));
    EXPECT_TRUE(runtime->hasExplicitChoice());
    EXPECT_EQ(runtime->revision(), 1u);
    EXPECT_EQ(posts, 1);

    // The same choice again: the preferences are written again, nothing else happens.
    defaults.remove(AmbrelRuntime::enabledDefaultsKey);
    defaults.remove(AmbrelRuntime::migrationVersionDefaultsKey);
    runtime->setEnabled(false);
    EXPECT_EQ(defaults.value(AmbrelRuntime::enabledDefaultsKey), Json(false));
    EXPECT_EQ(defaults.value(AmbrelRuntime::migrationVersionDefaultsKey), Json(1));
    EXPECT_EQ(runtime->revision(), 1u);
    EXPECT_EQ(posts, 1);

    runtime->setEnabled(true);
    EXPECT_TRUE(runtime->isEnabled());
    EXPECT_EQ(runtime->revision(), 2u);
    EXPECT_EQ(posts, 2);
    // Each notification names the runtime that posted it.
    EXPECT_EQ(objects, std::vector<std::string>(2, runtime->notificationObject()));
    EXPECT_NE(makeRuntime()->notificationObject(), runtime->notificationObject());
}

// Every query against the four inputs that drive them.
TEST_F(RuntimeFixture, QueriesFollowTheTruthTable) {
    struct Case {
        bool enabled, terminating, agent, desktopAvailable;
        bool monitoring, manual, contentRequest, automatic, automaticContent;
    };
    const Case cases[] = {
        // en     term   agent  desk    mon    manual req    auto   autoContent
        {true, false, true, true, true, true, true, true, true},
        {true, false, false, true, true, false, false, true, false},
        {true, false, true, false, true, true, true, false, false},
        {false, false, true, true, false, true, true, false, false},
        {false, false, false, true, false, false, false, false, false},
        {true, true, true, true, false, false, false, false, false},
        {false, true, true, true, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "enabled=" << c.enabled << " terminating=" << c.terminating
                                          << " agent=" << c.agent << " desktop=" << c.desktopAvailable);
        auto runtime = makeRuntime();
        runtime->setEnabled(c.enabled);
        if (c.agent) runtime->setObservedContentAuthorized(true, "claude-code");
        if (c.terminating) {
            ASSERT_TRUE(runtime->beginTermination());
        }
        desktop.setLoginSession(c.desktopAvailable ? std::optional(LoginSessionState{true, true}) : std::nullopt);

        EXPECT_EQ(runtime->allowsActivityMonitoring(), c.monitoring);
        EXPECT_EQ(runtime->observedContentAuthorized(), c.agent);  // answers even while terminating
        EXPECT_EQ(runtime->allowsManualContentWork(), c.manual);
        EXPECT_EQ(runtime->permitsContentRequest(std::string("claude-code")), c.contentRequest);
        EXPECT_FALSE(runtime->permitsContentRequest(std::string("codex-cli")));
        EXPECT_FALSE(runtime->permitsContentRequest(std::nullopt));
        EXPECT_EQ(runtime->allowsAutomaticWork(), c.automatic);
        EXPECT_EQ(runtime->allowsAutomaticContentWork(), c.automaticContent);
        EXPECT_EQ(runtime->permitsAutomaticWork(runtime->revision()), c.automaticContent);
    }
}

TEST_F(RuntimeFixture, StaleRevisionRefusesWithoutProbingTheDesktop) {
    auto runtime = makeRuntime();
    runtime->setEnabled(true);
    runtime->setObservedContentAuthorized(true, "claude-code");
    const uint64_t planned = runtime->revision();
    EXPECT_TRUE(runtime->permitsAutomaticWork(planned));

    // Any change of the authorised agent voids the job, even one that comes back.
    runtime->setObservedContentAuthorized(true, "codex-cli");
    runtime->setObservedContentAuthorized(true, "claude-code");
    const int probes = desktop.loginSessionProbes();
    EXPECT_FALSE(runtime->permitsAutomaticWork(planned));
    EXPECT_EQ(desktop.loginSessionProbes(), probes);
    EXPECT_TRUE(runtime->permitsAutomaticWork(runtime->revision()));
    EXPECT_EQ(runtime->revision(), planned + 2);

    // So does a blocker, which is consulted before the probe.
    desktop.send(DesktopSessionChange::screenLocked);
    main.runUntilIdle();
    const int probesWhileLocked = desktop.loginSessionProbes();
    EXPECT_FALSE(runtime->permitsAutomaticWork(runtime->revision()));
    EXPECT_EQ(desktop.loginSessionProbes(), probesWhileLocked);
}

TEST_F(RuntimeFixture, AuthorisationWithoutAnAgentClearsIt) {
    auto runtime = makeRuntime();
    runtime->setObservedContentAuthorized(true, "claude-code");
    EXPECT_EQ(runtime->revision(), 1u);
    runtime->setObservedContentAuthorized(true, std::nullopt);
    EXPECT_EQ(runtime->authorizedAgentID(), std::nullopt);
    EXPECT_EQ(runtime->revision(), 2u);
    EXPECT_EQ(posts, 2);
    runtime->setObservedContentAuthorized(true, std::nullopt);
    runtime->setObservedContentAuthorized(false, "claude-code");
    EXPECT_EQ(runtime->revision(), 2u);
    EXPECT_EQ(posts, 2);
}

TEST_F(RuntimeFixture, OperationsPostWithoutRaisingTheRevision) {
    auto runtime = makeRuntime();
    runtime->setEnabled(true);
    const int before = posts;
    Uuid manual = runtime->beginOperation(false);
    Uuid automatic = runtime->beginOperation(true);
    EXPECT_NE(manual, automatic);
    EXPECT_EQ(posts, before + 2);
    EXPECT_EQ(runtime->revision(), 1u);
    EXPECT_TRUE(runtime->hasPendingOperations());
    EXPECT_FALSE(runtime->isFinishing());  // switched on

    runtime->setEnabled(false);
    EXPECT_TRUE(runtime->isFinishing());
    runtime->setEnabled(true);
    EXPECT_FALSE(runtime->isFinishing());
    runtime->setEnabled(false);

    runtime->finishOperation(automatic);
    EXPECT_FALSE(runtime->isFinishing());  // only a manual one left
    const int afterFinish = posts;
    runtime->finishOperation(automatic);  // twice: posts once only
    runtime->finishOperation(Uuid::random());
    EXPECT_EQ(posts, afterFinish);
    runtime->finishOperation(manual);
    EXPECT_FALSE(runtime->hasPendingOperations());
    EXPECT_EQ(runtime->revision(), 4u);  // the four switch changes only
}

TEST_F(RuntimeFixture, TerminationWaitsForOperationsAndFreezesTheSwitch) {
    auto runtime = makeRuntime();
    runtime->setEnabled(false);
    runtime->setObservedContentAuthorized(true, "claude-code");
    Uuid op = runtime->beginOperation(true);
    const uint64_t before = runtime->revision();
    EXPECT_FALSE(runtime->beginTermination());
    EXPECT_FALSE(runtime->isPreparingForTermination());
    EXPECT_EQ(runtime->revision(), before);

    runtime->finishOperation(op);
    ASSERT_TRUE(runtime->beginTermination());
    EXPECT_EQ(runtime->revision(), before + 1);
    EXPECT_FALSE(runtime->beginTermination());
    EXPECT_EQ(runtime->revision(), before + 1);

    // While terminating: the switch is frozen, not even written.
    defaults.remove(AmbrelRuntime::enabledDefaultsKey);
    const int postsBefore = posts;
    runtime->setEnabled(true);
    EXPECT_FALSE(defaults.contains(AmbrelRuntime::enabledDefaultsKey));
    EXPECT_FALSE(runtime->isEnabled());
    EXPECT_EQ(posts, postsBefore);

    // Operations may still run down; isFinishing and the pending count answer.
    Uuid late = runtime->beginOperation(true);
    EXPECT_TRUE(runtime->hasPendingOperations());
    EXPECT_TRUE(runtime->isFinishing());
    EXPECT_TRUE(runtime->observedContentAuthorized());
    EXPECT_FALSE(runtime->allowsManualContentWork());
    runtime->finishOperation(late);

    runtime->cancelTermination();
    EXPECT_EQ(runtime->revision(), before + 2);
    EXPECT_TRUE(runtime->allowsManualContentWork());
    runtime->cancelTermination();
    EXPECT_EQ(runtime->revision(), before + 2);
    runtime->setEnabled(true);
    EXPECT_TRUE(runtime->isEnabled());
}

}  // namespace
}  // namespace quenby
