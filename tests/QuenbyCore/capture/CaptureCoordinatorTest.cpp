#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "CaptureCoordinatorTestSupport.h"

namespace quenby {
namespace {

using quenby::testing::CoordinatorFixture;
using quenby::testing::FakeAccessibilityElement;
using Strings = std::vector<std::string>;

TEST(CaptureCoordinatorTest, StartWithoutTrustIsRefusedAndChangesNothing) {
    CoordinatorFixture f;
    f.ax.setTrusted(false);
    try {
        f.coordinator->start(true);
        FAIL() << "start succeeded";
    } catch (const CaptureCoordinatorError& error) {
        EXPECT_EQ(error.code(), CaptureCoordinatorError::Code::accessibilityPermissionRequired);
        EXPECT_STREQ(error.what(),
                     "当前Ambrel进程尚未获得“辅助功能”权限。请在“采集与隐私”中完成授权；如果刚打开开关，请退出并重新打开Ambrel。");
    }
    EXPECT_EQ(f.ax.trustChecks(), std::vector<bool>{true});
    EXPECT_EQ(f.coordinator->state(), CaptureState::stopped);
    EXPECT_EQ(f.coordinator->captureGeneration(), 0u);
    EXPECT_TRUE(f.states.empty());
    EXPECT_EQ(f.workspace.observerCount(), 0u);
}

TEST(CaptureCoordinatorTest, StateTransitionsCallBackOnlyOnChange) {
    CoordinatorFixture f;
    f.coordinator->pause();   // stopped: nothing
    f.coordinator->resume();  // stopped: nothing
    f.coordinator->start();
    f.coordinator->start();   // running: nothing
    f.coordinator->resume();  // running: nothing
    f.coordinator->pause();
    f.coordinator->start();   // paused: resumes
    f.coordinator->stop();
    f.coordinator->stop();
    using S = CaptureState;
    EXPECT_EQ(f.states, (std::vector<S>{S::running, S::paused, S::running, S::stopped}));
    EXPECT_EQ(f.coordinator->captureGeneration(), 4u);  // start, pause, resume, stop
    EXPECT_EQ(rawValue(CaptureState::paused), std::string("paused"));
    EXPECT_EQ(f.workspace.observerCount(), 0u);
    EXPECT_EQ(f.session.observerCount(), 0u);
}

// Switch applications, change focus, type, lock, sleep, wake, unlock, stop.
TEST(CaptureCoordinatorTest, ScriptedSessionWritesTheEventsInOrder) {
    CoordinatorFixture f;
    f.coordinator->start();
    f.settle();
    f.step(1.0);

    f.workspace.activate(CoordinatorFixture::mail());
    f.settle();
    f.step(1.0);

    // Focus moves to a new element: the watcher's notification brings a diff.
    f.mailWindow->addChild({{"AXRole", "AXTextField"}, {"AXTitle", "Subject"}});
    ASSERT_GT(f.ax.post(77, f.mailApp->ref(), "AXFocusedUIElementChanged"), 0);
    f.step(1.0);

    f.input->type("hello");
    f.settle();
    f.step(0.5);

    const uint64_t beforeLock = f.coordinator->captureGeneration();
    f.session.send(DesktopSessionChange::screenLocked);
    f.settle();
    EXPECT_EQ(f.coordinator->captureGeneration(), beforeLock + 1);
    EXPECT_FALSE(f.coordinator->captureIsEnabled());
    f.session.send(DesktopSessionChange::willSleep);
    f.step(30);  // heartbeats find capture off
    f.session.send(DesktopSessionChange::didWake);
    f.step(5);   // still locked
    EXPECT_EQ(f.coordinator->captureGeneration(), beforeLock + 1);
    f.session.send(DesktopSessionChange::screenUnlocked);
    f.settle();
    EXPECT_EQ(f.coordinator->captureGeneration(), beforeLock + 2);
    f.step(1.0);
    f.coordinator->stopAndFlush();

    auto events = f.events();
    Strings kinds;
    for (auto& e : events) kinds.push_back(rawValue(e.kind));
    ASSERT_EQ(kinds, (Strings{"application.activated", "application.activated", "accessibility.changed",
                              "keyboard.text_input", "application.activated"}));
    EXPECT_EQ(events[0].application->bundleIdentifier, "org.gnome.TextEditor");
    ASSERT_TRUE(events[0].accessibility);
    EXPECT_EQ(events[0].accessibility->mode, AccessibilityTreeMode::full);
    EXPECT_EQ(events[1].window->title, "Inbox");
    EXPECT_EQ(events[2].diagnostic, "AX trigger: focus_settled; source: AXFocusedUIElementChanged");
    ASSERT_TRUE(events[2].accessibility);
    EXPECT_EQ(events[2].accessibility->mode, AccessibilityTreeMode::diff);
    EXPECT_NE(events[2].accessibility->text.find("Subject"), std::string::npos);
    EXPECT_EQ(events[3].keyboard->text, "hello");
    EXPECT_EQ(events[3].application->bundleIdentifier, "org.example.Mail");
    EXPECT_EQ(events[4].application->bundleIdentifier, "org.example.Mail");
    EXPECT_TRUE(f.errors.empty());
}

TEST(CaptureCoordinatorTest, IdleWindowGetsHeartbeatCapturesButNoEmptyEvents) {
    CoordinatorFixture f;
    f.coordinator->start();
    f.settle();
    f.step(60);
    EXPECT_EQ(f.kinds(), Strings{"application.activated"});
    // A change shows up at the next heartbeat capture (12 s apart once idle).
    f.editorWindow->addChild({{"AXRole", "AXStaticText"}, {"AXTitle", "second line"}});
    f.step(13);
    auto events = f.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].diagnostic, "AX trigger: active_heartbeat; source: adaptive heartbeat");
    EXPECT_NE(events[1].accessibility->text.find("second line"), std::string::npos);
}

// Where the desktop counts an application's accessibility events, a heartbeat
// re-reads the window only once the application announced something.
TEST(CaptureCoordinatorTest, HeartbeatsOfAWindowThatAnnouncedNothingReadNothing) {
    CoordinatorFixture f;
    f.ax.countEvents(4242);
    std::atomic<int> reads = 0;
    f.ax.setReadHook([&](std::string_view) { ++reads; });
    f.coordinator->start();
    f.settle();
    f.step(30);  // the first heartbeats read the whole window once
    const int quiet = reads.load();
    f.step(120);
    EXPECT_EQ(reads.load(), quiet) << "a window that announced nothing was read again";
    EXPECT_EQ(f.kinds(), Strings{"application.activated"});

    // A change the application announces is read at the next heartbeat.
    f.editorWindow->addChild({{"AXRole", "AXStaticText"}, {"AXTitle", "second line"}});
    f.ax.announce(4242);
    f.step(13);
    auto events = f.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].diagnostic, "AX trigger: active_heartbeat; source: adaptive heartbeat");
    EXPECT_NE(events[1].accessibility->text.find("second line"), std::string::npos);

    // Another application's events, or a settings change, do not count as the
    // window's silence: the first re-reads nothing, the second re-reads once.
    f.step(30);
    const int settled = reads.load();
    f.ax.countEvents(77);
    f.ax.announce(77);
    f.step(30);
    EXPECT_EQ(reads.load(), settled);
    auto settings = f.coordinator->settings();
    settings.captureTypedText = !settings.captureTypedText;
    f.coordinator->updateSettings(settings);
    f.step(30);
    EXPECT_GT(reads.load(), settled);
}

// The editor's window with a focused text area among 30 labels, its events
// counted and every read of it counted, running and settled.
struct EditorWithLabels {
    CoordinatorFixture f;
    std::shared_ptr<FakeAccessibilityElement> area =
        f.editorWindow->addChild({{"AXRole", "AXTextArea"}, {"AXValue", "draft"}});
    std::vector<std::shared_ptr<FakeAccessibilityElement>> labels;
    std::atomic<int> reads = 0;
    EditorWithLabels() {
        f.editorApp->set("AXFocusedUIElement", area->ref());
        for (int i = 0; i < 30; ++i)
            labels.push_back(
                f.editorWindow->addChild({{"AXRole", "AXStaticText"}, {"AXTitle", "label " + std::to_string(i)}}));
        f.ax.countEvents(4242);
        f.ax.setReadHook([this](std::string_view) { ++reads; });
        f.coordinator->start();
        f.settle();
        f.step(30);
    }
};

// While only the focused element announces changes (a user typing on), a
// heartbeat reads that element again and takes the rest of the window from
// its last whole read; a change announced anywhere else, or a focus change,
// makes the next heartbeat read the whole window.
TEST(CaptureCoordinatorTest, HeartbeatsWhileOnlyTheFocusedElementChangesReadThatElement) {
    EditorWithLabels e;
    auto& f = e.f;
    auto& area = e.area;
    auto& labels = e.labels;
    auto& reads = e.reads;

    // Reads of the next heartbeat after `change`, and what it wrote.
    auto heartbeatAfter = [&](const std::function<void()>& change) {
        const int before = reads.load();
        const size_t written = f.events().size();
        change();
        f.step(13);
        auto events = f.events();
        EXPECT_EQ(events.size(), written + 1);
        std::string text;
        if (events.size() > written && events.back().accessibility) text = events.back().accessibility->text;
        return std::pair{reads.load() - before, text};
    };
    const auto [whole, firstText] = heartbeatAfter([&] {
        labels[3]->set("AXTitle", "label three");
        f.ax.announce(4242);
    });
    EXPECT_NE(firstText.find("label three"), std::string::npos);

    const auto [typed, typedText] = heartbeatAfter([&] {
        area->set("AXValue", "draft and more");
        f.ax.announceFocusedChange(4242);
    });
    EXPECT_NE(typedText.find("draft and more"), std::string::npos);
    EXPECT_LT(typed * 4, whole) << "the heartbeat read the whole window for a change of the focused element";

    // The rest of the window is as the whole read left it: a change nobody
    // announced is not seen until something else is.
    const auto [again, againText] = heartbeatAfter([&] {
        labels[5]->set("AXTitle", "label five");
        area->set("AXValue", "draft and more typing");
        f.ax.announceFocusedChange(4242);
    });
    EXPECT_LT(again * 4, whole);
    EXPECT_EQ(againText.find("label five"), std::string::npos);

    int label = 5;
    for (const auto& [name, change] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"a change elsewhere", [&] { f.ax.announce(4242); }},
             {"a focus change", [&] { f.ax.setKeyboardFocus(std::nullopt); }}}) {
        SCOPED_TRACE(name);
        const std::string unannounced = "renamed label " + std::to_string(++label);
        const auto [count, text] = heartbeatAfter([&] {
            labels[label]->set("AXTitle", unannounced);
            area->set("AXValue", "draft, " + name);
            f.ax.announceFocusedChange(4242);
            change();
        });
        EXPECT_GT(count * 2, whole);
        EXPECT_NE(text.find(unannounced), std::string::npos);
    }

    // A typing capture over a window that changed elsewhere reads only the
    // focused element: the next heartbeat still reads the whole window.
    const std::string elsewhere = "renamed label 9";
    labels[9]->set("AXTitle", elsewhere);
    f.ax.announce(4242);
    area->set("AXValue", "draft typed");
    f.input->services_.scheduleAccessibilityCapture({AccessibilityCaptureReason::typingSettled, 0}, "input",
                                                    std::nullopt);
    f.step(1);
    const auto [afterTyping, afterTypingText] = heartbeatAfter([&] {
        area->set("AXValue", "draft typed on");
        f.ax.announceFocusedChange(4242);
    });
    EXPECT_NE(afterTypingText.find(elsewhere), std::string::npos);
}

// A switch settles the focus, the window and the application one after the
// other: after the first of them has read the window whole, the others read
// only the focused element while nothing else announced a change, and still
// write what they stand for. A change announced elsewhere is read whole.
TEST(CaptureCoordinatorTest, SettlingAfterAWholeReadReadsOnlyTheFocusedElement) {
    EditorWithLabels e;
    auto& f = e.f;
    auto& area = e.area;
    auto& labels = e.labels;
    auto& reads = e.reads;

    auto settle = [&](AccessibilityCaptureReason reason) {
        const int before = reads.load();
        const size_t written = f.events().size();
        f.input->services_.scheduleAccessibilityCapture({reason, 0}, "switch", std::nullopt);
        f.step(1);
        auto events = f.events();
        std::optional<HistoryEvent> event;
        if (events.size() > written) event = events.back();
        return std::pair{reads.load() - before, event};
    };
    labels[2]->set("AXTitle", "label two");
    f.ax.announce(4242);
    const auto [whole, first] = settle(AccessibilityCaptureReason::focusSettled);
    ASSERT_TRUE(first && first->accessibility);
    EXPECT_NE(first->accessibility->text.find("label two"), std::string::npos);

    area->set("AXValue", "draft and more");
    f.ax.announceFocusedChange(4242);
    const auto [windowReads, window] = settle(AccessibilityCaptureReason::windowSettled);
    EXPECT_LT(windowReads * 4, whole) << "the window was read whole again";
    ASSERT_TRUE(window);
    EXPECT_EQ(window->kind, HistoryEventKind::windowChanged);
    ASSERT_TRUE(window->accessibility);
    EXPECT_NE(window->accessibility->text.find("draft and more"), std::string::npos);
    const auto [applicationReads, application] = settle(AccessibilityCaptureReason::applicationSettled);
    EXPECT_LT(applicationReads * 4, whole);

    labels[4]->set("AXTitle", "label four");
    f.ax.announce(4242);
    const auto [again, changed] = settle(AccessibilityCaptureReason::windowSettled);
    EXPECT_GT(again * 2, whole);
    ASSERT_TRUE(changed && changed->accessibility);
    EXPECT_NE(changed->accessibility->text.find("label four"), std::string::npos);

    // An application's activation reads its window whole too: the settling
    // it schedules reads only the focused element.
    f.workspace.activate(CoordinatorFixture::mail());
    f.step(2);
    f.workspace.activate(CoordinatorFixture::editor());
    f.step(0.2);
    ASSERT_EQ(f.kinds().back(), "application.activated");
    const int afterActivation = reads.load();
    f.step(1);
    EXPECT_LT((reads.load() - afterActivation) * 4, whole) << "the settling read the window whole again";
}

// Every key moves the typing capture later: its timer moves with it, so that
// typing on wakes nothing at the old time, and the capture still runs once,
// when the typing paused.
TEST(CaptureCoordinatorTest, AMovedCaptureMovesItsTimer) {
    EditorWithLabels e;
    auto& f = e.f;
    // What else waits (the heartbeat): due when it was before the typing.
    const std::optional<Timestamp> other = f.main.nextDueTime();
    for (int key = 0; key < 8; ++key) {
        f.input->services_.scheduleAccessibilityCapture({AccessibilityCaptureReason::typingSettled, 0.85}, "input",
                                                        std::nullopt);
        double earliest = 0.85;
        if (other && other->secondsSince(f.clock.now()) > 0)
            earliest = std::min(earliest, other->secondsSince(f.clock.now()));
        const auto next = f.main.nextDueTime();
        ASSERT_TRUE(next);
        EXPECT_GE(next->secondsSince(f.clock.now()), earliest - 1e-6) << "a timer waits at an older time, key " << key;
        f.main.advance(0.25);
        f.main.runUntilIdle();
    }
    const int before = e.reads.load();
    f.step(1);
    EXPECT_GT(e.reads.load(), before) << "the capture did not run once the typing paused";
}

// An application the desktop cannot count (never heard from, or counts not
// available) keeps its heartbeat reads.
TEST(CaptureCoordinatorTest, HeartbeatsKeepReadingWhereEventsAreNotCounted) {
    CoordinatorFixture f;
    std::atomic<int> reads = 0;
    f.ax.setReadHook([&](std::string_view) { ++reads; });
    f.coordinator->start();
    f.settle();
    f.step(30);
    const int before = reads.load();
    f.step(30);
    EXPECT_GT(reads.load(), before);
}

TEST(CaptureCoordinatorTest, ResultsArrivingAfterAGenerationChangeWriteNothing) {
    struct Case {
        const char* name;
        std::function<void(CoordinatorFixture&)> interrupt;
    };
    std::vector<Case> cases = {
        {"stop", [](CoordinatorFixture& f) { f.coordinator->stop(); }},
        {"pause", [](CoordinatorFixture& f) { f.coordinator->pause(); }},
        {"system panel", [](CoordinatorFixture& f) { f.coordinator->beginSystemPanelInteraction(); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        f.coordinator->start();  // the activation capture is now in flight
        f.coordinator->waitForAccessibilityCaptures();
        c.interrupt(f);
        f.settle();
        f.coordinator->waitForPendingPersistence();
        EXPECT_TRUE(f.kinds().empty());
    }
}

// A capture result and a switch of applications that reach the main thread
// after the coordinator is gone find nothing to run against (the sanitizers
// see to it that nothing reads the freed coordinator).
TEST(CaptureCoordinatorTest, WorkArrivingAfterTheCoordinatorIsGoneDoesNothing) {
    CoordinatorFixture f;
    f.coordinator->start();
    f.step(1.0);
    const size_t written = f.kinds().size();
    f.workspace.activate(CoordinatorFixture::mail());  // its handling is posted
    f.input->type("a");                                // its capture is in flight
    f.coordinator->waitForAccessibilityCaptures();     // and its result posted
    const size_t posted = f.main.pendingCount();
    f.coordinator.reset();
    ASSERT_GE(posted, 2u);
    f.main.advance(30);
    EXPECT_EQ(f.main.pendingCount(), 0u);
    EXPECT_EQ(f.segments.loadEvents(Timestamp::fromWholeUnixSeconds(0), Timestamp::fromWholeUnixSeconds(4'000'000'000))
                  .size(),
              written);
}

TEST(CaptureCoordinatorTest, StopFlushesPendingInputBeforeClosingTheSegment) {
    CoordinatorFixture f;
    f.coordinator->start();
    f.settle();
    f.input->type("abc");
    f.settle();
    f.coordinator->stopAndFlush();
    EXPECT_EQ(f.input->flushes, 1);
    EXPECT_EQ(f.input->timerCancels, 1);
    // Closed: a new store on the same root reads both events, and a repeated
    // stopAndFlush closes again without error.
    SegmentStore reader(f.dir / "event-stream", 600, f.clock);
    auto events = reader.loadRecentEvents(10);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(rawValue(events[0].kind), std::string("keyboard.text_input"));
    EXPECT_NO_THROW(f.coordinator->stopAndFlush());
    // A new run appends after the close.
    f.coordinator->start();
    f.settle();
    f.coordinator->stopAndFlush();
    EXPECT_EQ(f.kinds(), (Strings{"application.activated", "keyboard.text_input", "application.activated"}));
}

TEST(CaptureCoordinatorTest, WritesReachTheStoreInCreationOrder) {
    CoordinatorFixture f;
    f.coordinator->start();
    f.settle();
    // Many writes created at once, with distinct diagnostics in order.
    auto& services = *static_cast<quenby::testing::RecordingInputHandling*>(f.input);
    for (int i = 0; i < 40; ++i)
        services.services_.persist(HistoryEvent(Uuid::random(), f.clock.now(), HistoryEventKind::diagnostic,
                                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                std::nullopt, std::to_string(i)));
    f.coordinator->stopAndFlush();
    auto events = f.events();
    ASSERT_EQ(events.size(), 41u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(events[i + 1].diagnostic, std::to_string(i));
}

TEST(CaptureCoordinatorTest, SuspensionReasonsOverlapAndPanelsNest) {
    CoordinatorFixture f;
    f.coordinator->start();
    f.settle();
    uint64_t g = f.coordinator->captureGeneration();
    f.session.send(DesktopSessionChange::displaysDidSleep);
    f.session.send(DesktopSessionChange::willSleep);
    f.main.runUntilIdle();
    EXPECT_EQ(f.coordinator->captureGeneration(), g + 1);
    f.session.send(DesktopSessionChange::didWake);  // one wake clears the shared reason
    f.settle();
    EXPECT_TRUE(f.coordinator->captureIsEnabled());
    EXPECT_EQ(f.coordinator->captureGeneration(), g + 2);

    f.coordinator->beginSystemPanelInteraction();
    f.coordinator->beginSystemPanelInteraction();
    f.coordinator->endSystemPanelInteraction();
    EXPECT_FALSE(f.coordinator->captureIsEnabled());
    f.coordinator->endSystemPanelInteraction();
    f.coordinator->endSystemPanelInteraction();  // extra: stays at 0
    EXPECT_TRUE(f.coordinator->captureIsEnabled());
    EXPECT_EQ(f.coordinator->captureGeneration(), g + 3);  // only the first begin
    f.settle();
    f.coordinator->stopAndFlush();
    // Activations at start, after wake and after the panel closed.
    EXPECT_EQ(f.kinds(), (Strings{"application.activated", "application.activated", "application.activated"}));
}

TEST(CaptureCoordinatorTest, LoginWindowFrontmostAtStartKeepsCaptureOffUntilUnlock) {
    CoordinatorFixture f;
    f.workspace.setFrontmost(RunningApplication{"Login", 1, std::string("com.apple.loginwindow")});
    f.coordinator->start();
    f.settle();
    EXPECT_EQ(f.coordinator->state(), CaptureState::running);
    EXPECT_FALSE(f.coordinator->captureIsEnabled());
    f.workspace.setFrontmost(CoordinatorFixture::editor());
    f.session.send(DesktopSessionChange::screenUnlocked);
    f.settle();
    f.coordinator->stopAndFlush();
    EXPECT_EQ(f.kinds(), Strings{"application.activated"});
}

TEST(CaptureCoordinatorTest, ExcludedApplicationIsNeverCaptured) {
    auto settings = ObservationSettings::safeDefault();
    settings.rules.push_back(ObservationRule{Uuid::random(), ObservationRuleScope::application,
                                             ObservationBehavior::doNotObserve, std::string("org.example.Mail"), {}});
    CoordinatorFixture f(settings);
    f.coordinator->start();
    f.settle();
    f.workspace.activate(CoordinatorFixture::mail());
    f.settle();
    f.step(40);
    f.coordinator->stopAndFlush();
    auto events = f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].application->bundleIdentifier, "org.gnome.TextEditor");
}

}  // namespace
}  // namespace quenby
