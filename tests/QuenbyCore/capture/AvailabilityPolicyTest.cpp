#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "support/FakeDesktopSession.h"
#include "support/FakeWorkspace.h"
#include "QuenbyCore/capture/AmbrelRuntime.h"
#include "QuenbyCore/capture/AutomaticWorkAvailability.h"
#include "QuenbyCore/capture/BackgroundWorkPolicy.h"
#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby {
namespace {

using testing::FakeDesktopSession;
using testing::FakeWorkspace;

const RunningApplication kEditor{"Text Editor", 10, std::string("org.gnome.TextEditor")};
const RunningApplication kLoginWindow{"loginwindow", 11, std::string("com.apple.loginwindow")};

std::mutex gLogMutex;
std::vector<std::string> gEnergyLines;

void captureLog(LogLevel, const std::string& category, const std::string& message) {
    if (category != "energy") return;
    std::lock_guard lock(gLogMutex);
    gEnergyLines.push_back(message);
}

struct AvailabilityFixture : ::testing::Test {
    ManualClock clock;
    ManualScheduler main{clock};
    FakeDesktopSession desktop;
    FakeWorkspace workspace;
    NotificationCenter center;
    std::vector<bool> published;  // availability read when each notification arrived
    std::unique_ptr<AutomaticWorkAvailability> availability =
        std::make_unique<AutomaticWorkAvailability>(desktop, workspace, main, center);
    NotificationCenter::Subscription subscription = center.addObserver(
        AutomaticWorkAvailability::didChange,
        [this](const Notification& n) {
            published.push_back(availability->lastPublishedAvailability());
            objects.push_back(n.object);
        });
    std::vector<std::string> objects;

    void send(DesktopSessionChange change) {
        desktop.send(change);
        main.runUntilIdle();
    }
};

TEST_F(AvailabilityFixture, CreationProbesButPostsNothing) {
    EXPECT_TRUE(availability->lastPublishedAvailability());
    EXPECT_TRUE(availability->isAvailable());
    main.runUntilIdle();
    EXPECT_TRUE(published.empty());
}

TEST_F(AvailabilityFixture, SleepAndWakePostOnlyWhenTheAnswerFlips) {
    send(DesktopSessionChange::willSleep);
    EXPECT_EQ(published, std::vector<bool>{false});
    send(DesktopSessionChange::didWake);
    EXPECT_EQ(published, (std::vector<bool>{false, true}));

    // Lock, then display sleep while locked: already unavailable, nothing posted.
    send(DesktopSessionChange::screenLocked);
    send(DesktopSessionChange::displaysDidSleep);
    EXPECT_EQ(published.size(), 3u);
    // Unlocked while the display still sleeps: still blocked.
    send(DesktopSessionChange::screenUnlocked);
    EXPECT_EQ(published.size(), 3u);
    EXPECT_FALSE(availability->isAvailable());
    send(DesktopSessionChange::displaysDidWake);
    EXPECT_EQ(published, (std::vector<bool>{false, true, false, true}));

    // A counterpart without its blocker and a re-evaluation with the same answer post nothing.
    send(DesktopSessionChange::sessionDidBecomeActive);
    send(DesktopSessionChange::displayConfigurationChanged);
    EXPECT_EQ(published.size(), 4u);
    send(DesktopSessionChange::sessionDidResignActive);
    EXPECT_EQ(published.size(), 5u);
    EXPECT_TRUE(availability->hasBlockers());
    // Every notification names the instance that posted it.
    EXPECT_EQ(objects, std::vector<std::string>(5, availability->notificationObject()));
    EXPECT_FALSE(availability->notificationObject().empty());
    AutomaticWorkAvailability other(desktop, workspace, main, center);
    EXPECT_NE(other.notificationObject(), availability->notificationObject());
}

TEST_F(AvailabilityFixture, ChangesAreAppliedOnTheMainThread) {
    desktop.send(DesktopSessionChange::screenLocked);
    EXPECT_FALSE(availability->hasBlockers());
    main.runUntilIdle();
    EXPECT_TRUE(availability->hasBlockers());
}

TEST_F(AvailabilityFixture, LoginWindowActivationPublishesUnavailable) {
    workspace.activate(kLoginWindow);
    main.runUntilIdle();
    EXPECT_EQ(published, std::vector<bool>{false});

    // The live answer does not wait for the next notification.
    workspace.setFrontmost(kEditor);
    EXPECT_TRUE(availability->isAvailable());
    EXPECT_FALSE(availability->lastPublishedAvailability());

    // An upper-case spelling is still the login window.
    workspace.setFrontmost(RunningApplication{"loginwindow", 11, std::string("COM.APPLE.LOGINWINDOW")});
    EXPECT_FALSE(availability->isAvailable());
}

TEST_F(AvailabilityFixture, DesktopProbe) {
    struct Case {
        const char* name;
        std::optional<LoginSessionState> session;
        std::optional<RunningApplication> frontmost;
        std::optional<std::vector<DisplayState>> displays;
        bool available;
        bool desktopInFront = false;
    };
    const std::vector<DisplayState> awake{{1, false}};
    const Case cases[] = {
        {"awake console session", LoginSessionState{true, true}, kEditor, awake, true},
        {"no session", std::nullopt, kEditor, awake, false},
        {"not on console", LoginSessionState{false, true}, kEditor, awake, false},
        {"console unknown", LoginSessionState{std::nullopt, true}, kEditor, awake, false},
        {"login not done", LoginSessionState{true, false}, kEditor, awake, false},
        {"no frontmost application", LoginSessionState{true, true}, std::nullopt, awake, false},
        {"the empty desktop in front", LoginSessionState{true, true}, std::nullopt, awake, true, true},
        {"the empty desktop, displays asleep", LoginSessionState{true, true}, std::nullopt,
         std::vector<DisplayState>{{1, true}}, false, true},
        {"the empty desktop, screen locked", LoginSessionState{true, false}, std::nullopt, awake, false, true},
        {"frontmost without bundle id", LoginSessionState{true, true}, RunningApplication{"x", 1, std::nullopt}, awake,
         true},
        {"greeter frontmost", LoginSessionState{true, true}, RunningApplication{"gdm", 1, std::string("gdm")}, awake,
         false},
        {"display query fails", LoginSessionState{true, true}, kEditor, std::nullopt, false},
        {"no display", LoginSessionState{true, true}, kEditor, std::vector<DisplayState>{}, false},
        {"all displays asleep", LoginSessionState{true, true}, kEditor,
         std::vector<DisplayState>{{1, true}, {2, true}}, false},
        {"one of two awake", LoginSessionState{true, true}, kEditor,
         std::vector<DisplayState>{{1, true}, {2, false}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.setLoginSession(c.session);
        workspace.setFrontmost(c.frontmost);
        workspace.setDesktopInFront(c.desktopInFront);
        desktop.setDisplays(c.displays);
        EXPECT_EQ(availability->desktopIsAvailable(), c.available);
        EXPECT_EQ(availability->isAvailable(), c.available);
    }
}

TEST_F(AvailabilityFixture, DestructionRemovesObserversAndDropsQueuedChanges) {
    desktop.send(DesktopSessionChange::willSleep);
    availability.reset();
    EXPECT_EQ(desktop.observerCount(), 0u);
    EXPECT_EQ(workspace.observerCount(), 0u);
    main.runUntilIdle();  // the queued change finds nothing
    EXPECT_TRUE(published.empty());
}

// ---- BackgroundWorkPolicy ----

enum class Outcome { pass, deferred, notAuthorized, cancelled };

Outcome outcomeOf(const std::function<void()>& f) {
    try {
        f();
        return Outcome::pass;
    } catch (const AutomaticWorkDeferred&) {
        return Outcome::deferred;
    } catch (const ObservedContentNotAuthorizedError&) {
        return Outcome::notAuthorized;
    } catch (const CancellationError&) {
        return Outcome::cancelled;
    }
}

struct PolicyFixture : AvailabilityFixture {
    InMemoryPreferences defaults;
    AmbrelRuntime runtime{defaults, *availability, center};

    void SetUp() override {
        setLogSinkForTesting(captureLog);
        std::lock_guard lock(gLogMutex);
        gEnergyLines.clear();
    }
    void TearDown() override { setLogSinkForTesting(nullptr); }

    std::vector<std::string> requestLines() {
        std::lock_guard lock(gLogMutex);
        std::vector<std::string> out;
        for (const auto& l : gEnergyLines)
            if (l.rfind("Automatic request started: ", 0) == 0) out.push_back(l);
        return out;
    }
    void setReady() {
        runtime.setEnabled(true);
        runtime.setObservedContentAuthorized(true, "claude-code");
    }
};

TEST_F(PolicyFixture, CheckPerPolicyKind) {
    using P = BackgroundWorkPolicy;
    struct Case {
        const char* name;
        std::function<void(PolicyFixture&)> arrange;
        Outcome automatic, activeSession, manual;
    };
    const Case cases[] = {
        {"everything allowed", [](PolicyFixture&) {}, Outcome::pass, Outcome::pass, Outcome::pass},
        {"switched off", [](PolicyFixture& f) { f.runtime.setEnabled(false); }, Outcome::deferred, Outcome::pass,
         Outcome::pass},
        {"no agent authorised", [](PolicyFixture& f) { f.runtime.setObservedContentAuthorized(false, std::nullopt); },
         Outcome::deferred, Outcome::pass, Outcome::notAuthorized},
        {"screen locked", [](PolicyFixture& f) { f.send(DesktopSessionChange::screenLocked); }, Outcome::deferred,
         Outcome::deferred, Outcome::pass},
        {"probe fails", [](PolicyFixture& f) { f.desktop.setLoginSession(std::nullopt); }, Outcome::deferred,
         Outcome::deferred, Outcome::pass},
        {"terminating", [](PolicyFixture& f) { ASSERT_TRUE(f.runtime.beginTermination()); }, Outcome::deferred,
         Outcome::pass, Outcome::notAuthorized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setReady();
        const P automatic = P::automatic(runtime);
        EXPECT_EQ(automatic, P::productAutomatic(runtime.revision()));
        c.arrange(*this);
        EXPECT_EQ(outcomeOf([&] { automatic.check(runtime); }), c.automatic);
        EXPECT_EQ(outcomeOf([&] { P::activeSessionOnly().check(runtime); }), c.activeSession);
        EXPECT_EQ(outcomeOf([&] { P::productManual().check(runtime); }), c.manual);
        EXPECT_EQ(outcomeOf([&] { P::unrestricted().check(runtime); }), Outcome::pass);
        // Undo for the next case.
        runtime.cancelTermination();
        send(DesktopSessionChange::screenUnlocked);
        desktop.setLoginSession(LoginSessionState{true, true});
    }
}

TEST_F(PolicyFixture, AutomaticPolicyIsVoidedByAnyRevisionChange) {
    setReady();
    const auto policy = BackgroundWorkPolicy::automatic(runtime);
    runtime.setEnabled(false);
    runtime.setEnabled(true);  // back where it was, but the world changed
    EXPECT_EQ(outcomeOf([&] { policy.check(runtime); }), Outcome::deferred);
    EXPECT_EQ(outcomeOf([&] { BackgroundWorkPolicy::automatic(runtime).check(runtime); }), Outcome::pass);
}

TEST_F(PolicyFixture, CheckBeforeRequestComparesTheDestination) {
    using P = BackgroundWorkPolicy;
    setReady();
    const P automatic = P::automatic(runtime);
    const std::optional<std::string> authorised("claude-code"), other("codex-cli");
    struct Case {
        const char* name;
        P policy;
        std::optional<std::string> agent;
        Outcome outcome;
        bool logged;
    };
    const Case cases[] = {
        {"automatic, authorised agent", automatic, authorised, Outcome::pass, true},
        {"automatic, other agent", automatic, other, Outcome::deferred, false},
        {"automatic, no agent", automatic, std::nullopt, Outcome::deferred, false},
        {"manual, authorised agent", P::productManual(), authorised, Outcome::pass, false},
        {"manual, other agent", P::productManual(), other, Outcome::notAuthorized, false},
        {"active session, any agent", P::activeSessionOnly(), other, Outcome::pass, true},
        {"unrestricted", P::unrestricted(), std::nullopt, Outcome::pass, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = requestLines().size();
        EXPECT_EQ(outcomeOf([&] { c.policy.checkBeforeRequest(runtime, "memory", c.agent); }), c.outcome);
        auto lines = requestLines();
        ASSERT_EQ(lines.size(), before + (c.logged ? 1 : 0));
        if (c.logged) {
            EXPECT_EQ(lines.back(), "Automatic request started: memory");
        }
    }
}

TEST_F(PolicyFixture, ManualRequestWithoutAuthorisationIsRefusedSilently) {
    EXPECT_EQ(outcomeOf([&] { BackgroundWorkPolicy::productManual().checkBeforeRequest(runtime, "history-query",
                                                                                      std::string("claude-code")); }),
              Outcome::notAuthorized);
    EXPECT_TRUE(requestLines().empty());
    try {
        BackgroundWorkPolicy::productManual().check(runtime);
    } catch (const ObservedContentNotAuthorizedError& e) {
        EXPECT_STREQ(e.what(),
                     "The selected agent is not authorized to receive observed computer activity. Enable this "
                     "explicitly in Agent Settings.");
    }
}

TEST_F(PolicyFixture, CancellationComesFirstExceptForUnrestricted) {
    std::stop_source source;
    source.request_stop();
    // Not authorised and not available either: cancellation still wins.
    desktop.setLoginSession(std::nullopt);
    using P = BackgroundWorkPolicy;
    for (const P& policy : {P::productAutomatic(runtime.revision()), P::activeSessionOnly(), P::productManual()}) {
        EXPECT_EQ(outcomeOf([&] { policy.check(runtime, source.get_token()); }), Outcome::cancelled);
        EXPECT_EQ(outcomeOf([&] { policy.checkBeforeRequest(runtime, "active-work", std::nullopt, source.get_token()); }),
                  Outcome::cancelled);
    }
    EXPECT_EQ(outcomeOf([&] { P::unrestricted().check(runtime, source.get_token()); }), Outcome::pass);
    EXPECT_EQ(outcomeOf([&] { P::unrestricted().checkBeforeRequest(runtime, "x", std::nullopt, source.get_token()); }),
              Outcome::pass);
}

}  // namespace
}  // namespace quenby
