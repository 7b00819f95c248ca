// Capture through the real Linux adapters: a private X server with a window
// manager, a private session bus with the accessibility bus, a mock logind on a
// private system bus, a GTK window driven by xdotool, the real coordinator and
// a segment store in a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <sstream>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

#include "QuenbyCore/capture/CaptureCoordinator.h"
#include "QuenbyCore/events/ObservationSettingsStore.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyPlatform/capture/LinuxCaptureEnvironment.h"
#include "support/PrivateDesktop.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/SourcePath.h"

using namespace quenby;
using namespace quenby::platform;
using quenby::testing::eventually;
using quenby::testing::readAll;
using quenby::testing::runProgram;
using quenby::testing::Subprocess;
using quenby::testing::xdotool;

namespace {

// The GTK test window's start, under a loaded test run: its accessibility
// bridge may wait out a whole D-Bus call time-out (25 s) on a bus that the
// previous test stopped.
constexpr int kWindowStartSeconds = 60;

struct Point {
    std::string x, y;
};

// Runs `f` on the scheduler's thread and returns its result (or rethrows).
template <class F>
auto onMain(Scheduler& main, F f) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    main.post([&task] { task(); });
    return result.get();
}

// The events in brief, for failure messages.
std::string describe(const std::vector<HistoryEvent>& events) {
    std::string out;
    for (auto e : events) {
        e.accessibility.reset();
        out += encodeCompact(Json(e)) + "\n";
    }
    return out;
}

class CaptureEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(logind_.ready()) << "the mock logind did not start";
        ASSERT_TRUE(desktop_.ready()) << "the desktop or the accessibility bus did not start";
        ASSERT_TRUE(startWindow(title_, windowOptions()));

        // No installed applications: the id follows the WM_CLASS rule.
        adapters_ = onMain(main_, [&] {
            return LinuxCaptureEnvironment::create(main_, {.sessionId = std::nullopt,
                                                           .applications = DesktopEntryIndex({})});
        });
        ASSERT_TRUE(adapters_);
        adapters_->desktopSession().logind().waitUntilReady();
        ASSERT_TRUE(adapters_->desktopSession().logind().hasSession()) << adapters_->desktopSession().logind().reason();
        ASSERT_TRUE(adapters_->accessibility().isProcessTrusted(true));
        ASSERT_TRUE(eventually([&] {
            auto app = adapters_->accessibility().applicationElement(window_->pid());
            auto role = app ? app->copyAttributeValue("AXRole") : std::nullopt;
            auto* s = role ? role->getIf<std::string>() : nullptr;
            return s && *s == "AXApplication";
        })) << "the test window never showed up on the accessibility bus";

        store_ = std::make_unique<SegmentStore>(root(), 600);
        settingsStore_ = std::make_unique<ObservationSettingsStore>(folder_ / "settings");
        coordinator_ = onMain(main_, [&] {
            return std::make_unique<CaptureCoordinator>(*store_, *settingsStore_, ObservationSettings{},
                                                        adapters_->coordinatorEnvironment());
        });
    }

    // Extra options of the test window (tests/fixtures/gtk-test-window.py).
    virtual std::vector<std::string> windowOptions() const { return {}; }

    // Starts a fresh test window titled `title` (replacing the current one)
    // and reads where its widgets are; false when it never showed.
    bool startWindow(const std::string& title, const std::vector<std::string>& options) {
        window_.reset();
        const auto script =
            quenby::testing::fixturesFolder() / "gtk-test-window.py";
        std::vector<std::string> argv{"/usr/bin/env",    "-u", "NO_AT_BRIDGE", "GTK_MODULES=gail:atk-bridge",
                                      "/usr/bin/python3", script.string(), title};
        argv.insert(argv.end(), options.begin(), options.end());
        window_ = std::make_unique<Subprocess>(argv);
        if (!window_->waitForOutput("ready", kWindowStartSeconds)) {
            ADD_FAILURE() << quenby::testing::notReadyReport(*window_);
            return false;
        }
        std::istringstream lines(window_->output());
        std::string name;
        Point point;
        while (lines >> name && name != "ready") {
            lines >> point.x >> point.y;
            if (name == "entry") entry_ = point;
            if (name == "password") password_ = point;
            if (name == "button") button_ = point;
            if (name == "second") second_ = point;
        }
        return true;
    }

    void TearDown() override {
        if (coordinator_) onMain(main_, [&] { coordinator_.reset(); });
        if (adapters_) onMain(main_, [&] { adapters_.reset(); });
    }

    std::filesystem::path root() const { return folder_ / "event-stream"; }

    std::vector<HistoryEvent> events() {
        SegmentStore reader(root(), 600);
        return reader.loadRecentEvents(100000);
    }

    std::optional<HistoryEvent> waitForEvent(const std::function<bool(const HistoryEvent&)>& match,
                                             double seconds = 10) {
        std::optional<HistoryEvent> found;
        eventually(
            [&] {
                for (auto& e : events())
                    if (match(e)) {
                        found = e;
                        return true;
                    }
                return false;
            },
            seconds);
        return found;
    }

    bool captureEnabled() {
        return onMain(main_, [&] { return coordinator_->captureIsEnabled(); });
    }

    // Every byte written, in every file under `folder` (the store's root unless told).
    std::string allStoredBytes(std::optional<std::filesystem::path> folder = std::nullopt) {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.value_or(root())))
            if (entry.is_regular_file()) all += readAll(entry.path());
        return all;
    }

    void activate() { xdotool({"search", "--sync", "--name", "^" + title_ + "$", "windowactivate", "--sync"}); }
    void click(const Point& p) {
        activate();
        // "--sync" waits for motion: leave the target first, in case the pointer is there already.
        xdotool({"mousemove", "--sync", "1", "1", "mousemove", "--sync", p.x, p.y, "click", "1"});
    }
    void type(const std::string& text) { xdotool({"type", "--delay", "40", text}); }

    static bool isTyping(const HistoryEvent& e) {
        return e.kind == HistoryEventKind::keyboardTextInput && e.keyboard;
    }
    // Types `word` into the entry until its text is recorded, three times at most:
    // text is kept only when the focus at the key is certain, and a loaded machine
    // can leave the first keys after a resume with counts only.
    bool typedAgainUntilRecorded(const std::string& word) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            click(entry_);
            type(word);
            if (waitForEvent([&](const HistoryEvent& e) { return typed(e, word); }, 10)) return true;
        }
        return false;
    }

    static bool typed(const HistoryEvent& e, const std::string& text) {
        return isTyping(e) && e.keyboard->text.value_or("").find(text) != std::string::npos;
    }

    // Declared first: everything below posts to it, so it goes last.
    ThreadScheduler main_;
    quenby::testing::FakeLogind logind_;
    quenby::testing::PrivateDesktop desktop_;
    quenby::testing::TempDir folder_;
    const std::string title_ = "Quenby capture test " + std::to_string(getpid());
    const std::string applicationId_ = "quenbyatspitest";
    std::unique_ptr<Subprocess> window_;
    Point entry_, password_, button_, second_;
    std::unique_ptr<LinuxCaptureEnvironment> adapters_;
    std::unique_ptr<SegmentStore> store_;
    std::unique_ptr<ObservationSettingsStore> settingsStore_;
    std::unique_ptr<CaptureCoordinator> coordinator_;
};

}  // namespace

TEST_F(CaptureEndToEndTest, RecordsTheDesktopThroughTheRealAdapters) {
    // Nothing is active when capture starts; then the user switches to the window.
    xdotool({"search", "--sync", "--name", "^" + title_ + "$", "windowminimize", "--sync"});
    ASSERT_TRUE(eventually([&] { return !adapters_->workspace().frontmostApplication(); }));
    onMain(main_, [&] { coordinator_->start(true); });
    ASSERT_EQ(onMain(main_, [&] { return coordinator_->state(); }), CaptureState::running);
    activate();
    auto activation = waitForEvent([&](const HistoryEvent& e) {
        return e.kind == HistoryEventKind::applicationActivated && e.application &&
               e.application->bundleIdentifier == applicationId_ && e.window && e.window->title == title_;
    });
    ASSERT_TRUE(activation) << "no activation of " << applicationId_ << " titled " << title_ << " in:\n"
                            << describe(events());
    EXPECT_EQ(activation->application->processIdentifier, window_->pid());

    {
        SCOPED_TRACE("typing into the entry keeps its text");
        click(entry_);
        type("zebra42");
        auto burst = waitForEvent([](const HistoryEvent& e) { return typed(e, "zebra42"); });
        ASSERT_TRUE(burst);
        ASSERT_TRUE(burst->keyboard->target);
        EXPECT_EQ(burst->keyboard->target->role, "AXTextField");
        EXPECT_EQ(burst->application->bundleIdentifier, applicationId_);
    }
    {
        // A secure field's context is refused as a whole: nothing is recorded
        // for its keys, and its value is never read.
        SCOPED_TRACE("typing into the password entry records nothing of it");
        const std::string secret = "q7secretpw";
        click(password_);
        ASSERT_TRUE(eventually([&] {
            auto focus = adapters_->accessibility().keyboardFocusAt(SystemClock::shared().now());
            return focus && focus->secure;
        })) << "the password entry never took the focus";
        type(secret);
        click(entry_);
        type("afterpw");
        ASSERT_TRUE(waitForEvent([](const HistoryEvent& e) { return typed(e, "afterpw"); })) << describe(events());
        for (const auto& e : events()) {
            EXPECT_FALSE(e.application && e.application->secureInput) << describe({e});
            if (isTyping(e) && e.keyboard->target) {
                EXPECT_FALSE(e.keyboard->target->isSecureTextField);
            }
        }
        // Snapshots taken around the typing are written too: wait for them.
        onMain(main_, [&] { coordinator_->waitForAccessibilityCaptures(); });
        onMain(main_, [&] { coordinator_->waitForPendingPersistence(); });
        const auto bytes = allStoredBytes();
        EXPECT_EQ(bytes.find(secret), std::string::npos) << "the typed secret reached the store";
        EXPECT_EQ(bytes.find("hunter2-secret"), std::string::npos) << "the field's value reached the store";
    }
    {
        SCOPED_TRACE("clicking the button records its role");
        click(button_);
        auto press = waitForEvent([](const HistoryEvent& e) {
            return e.kind == HistoryEventKind::mouseClick && e.mouse && e.mouse->target &&
                   e.mouse->target->role == "AXButton";
        });
        ASSERT_TRUE(press);
        EXPECT_EQ(press->mouse->target->title, "Send report");
        EXPECT_EQ(press->mouse->button, "left");
    }
    {
        SCOPED_TRACE("locking suspends capture and unlocking resumes it");
        ASSERT_TRUE(logind_.setLockedHint(true));
        ASSERT_TRUE(eventually([&] { return !captureEnabled(); }));
        click(entry_);
        type("whilelocked");
        ASSERT_TRUE(logind_.setLockedHint(false));
        ASSERT_TRUE(eventually([&] { return captureEnabled(); }));
        ASSERT_TRUE(typedAgainUntilRecorded("afterunlock"));
        for (const auto& e : events()) EXPECT_FALSE(typed(e, "whilelocked")) << "recorded while locked";
    }
    {
        SCOPED_TRACE("sleeping suspends capture and waking resumes it");
        ASSERT_TRUE(logind_.prepareForSleep(true));
        ASSERT_TRUE(eventually([&] { return !captureEnabled(); }));
        click(entry_);
        type("whileasleep");
        ASSERT_TRUE(logind_.prepareForSleep(false));
        ASSERT_TRUE(eventually([&] { return captureEnabled(); }));
        ASSERT_TRUE(typedAgainUntilRecorded("afterwake"));
        for (const auto& e : events()) EXPECT_FALSE(typed(e, "whileasleep")) << "recorded while asleep";
    }

    onMain(main_, [&] { coordinator_->stopAndFlush(); });
    EXPECT_EQ(onMain(main_, [&] { return coordinator_->state(); }), CaptureState::stopped);
    const auto all = events();
    ASSERT_FALSE(all.empty());
    const auto segment =
        root() / "segments" / SegmentStore::segmentName(SegmentStore::segmentStart(all.front().timestamp, 600));
    ASSERT_TRUE(std::filesystem::exists(segment / "metadata.json")) << "the segment was not closed";
    EXPECT_GE(std::filesystem::last_write_time(segment / "metadata.json"),
              std::filesystem::last_write_time(segment / "events.jsonl"));
    const auto bytes = allStoredBytes();
    EXPECT_EQ(bytes.find("q7secretpw"), std::string::npos) << "the typed secret reached the store";
    EXPECT_EQ(bytes.find("hunter2-secret"), std::string::npos) << "the field's value reached the store";
}

TEST_F(CaptureEndToEndTest, IdleSecondsGrowWithoutInput) {
    xdotool({"mousemove", "--sync", "10", "10"});
    auto start = adapters_->secondsSinceInput();
    ASSERT_TRUE(start);
    EXPECT_LT(*start, 5);
    EXPECT_TRUE(eventually([&] { return adapters_->secondsSinceInput().value_or(0) >= *start + 1; }, 5));
    xdotool({"mousemove", "--sync", "200", "200"});
    EXPECT_LT(adapters_->secondsSinceInput().value_or(99), 1);
}

namespace {

// The process that owns a name on the session bus; 0 when none does.
pid_t ownerOf(const std::string& busName) {
    std::string out;
    runProgram({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + busName},
               &out);
    const auto at = out.find("uint32 ");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(out.substr(at + 7)));
}

// Stops a process for the guard's lifetime.
class Stopped {
public:
    explicit Stopped(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
    ~Stopped() { ::kill(pid_, SIGCONT); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

private:
    pid_t pid_;
};

// Every piece of `secret` of `length` characters.
std::vector<std::string> fragments(const std::string& secret, size_t length) {
    std::vector<std::string> pieces;
    for (size_t i = 0; i + length <= secret.size(); ++i) pieces.push_back(secret.substr(i, length));
    return pieces;
}

}  // namespace

// The capture heartbeat runs every second on the main thread. With the
// accessibility bus stopped, any round trip to it would hold the main thread
// until the bus call times out; the trusted state is read from the AT-SPI
// thread's cache instead.
TEST_F(CaptureEndToEndTest, AStoppedAccessibilityBusHoldsUpNeitherTheTrustCheckNorTheHeartbeat) {
    onMain(main_, [&] { coordinator_->start(true); });
    activate();
    const pid_t launcher = ownerOf("org.a11y.Bus");
    ASSERT_GT(launcher, 0);
    ASSERT_TRUE(adapters_->accessibility().isProcessTrusted(false));

    Stopped stopped(launcher);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) (void)adapters_->accessibility().isProcessTrusted(false);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100))
        << "the trust check waited on the bus";

    // Three heartbeats' worth of main-thread turns, each answered promptly.
    std::chrono::steady_clock::duration longest{};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
    while (std::chrono::steady_clock::now() < until) {
        const auto posted = std::chrono::steady_clock::now();
        onMain(main_, [] { return 0; });
        longest = std::max(longest, std::chrono::steady_clock::now() - posted);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LT(longest, std::chrono::milliseconds(500)) << "the main thread waited while the bus was stopped";
}

// A password typed into a window that has just appeared, before the
// accessibility layer has caught up, then Shift+Tab back to the plain entry:
// the keys belong to the password field, whatever a late capture sees.
TEST_F(CaptureEndToEndTest, APasswordTypedAsAWindowAppearsLeavesNoFragment) {
    onMain(main_, [&] { coordinator_->start(true); });
    std::vector<std::string> secrets;
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string secret = "Kq" + std::to_string(run) + "vzjWx" + std::string(1, static_cast<char>('a' + run));
        secrets.push_back(secret);
        ASSERT_TRUE(startWindow(title_ + " " + std::to_string(run), {"--focus", "password"}));
        xdotool({"type", "--delay", "20", secret});
        xdotool({"key", "shift+Tab"});
        type("ok" + std::to_string(run));
    }
    onMain(main_, [&] { coordinator_->waitForAccessibilityCaptures(); });
    onMain(main_, [&] { coordinator_->stopAndFlush(); });
    const auto bytes = allStoredBytes(folder_.path());
    for (const auto& secret : secrets)
        for (const auto& piece : fragments(secret, 4))
            EXPECT_EQ(bytes.find(piece), std::string::npos) << "a piece of " << secret << " was stored: " << piece;
}

// While the accessibility source cannot answer, nobody knows where a key went:
// keys count, their text stays out.
TEST_F(CaptureEndToEndTest, TypingWhileTheAccessibilitySourceIsStalledRecordsCountsOnly) {
    onMain(main_, [&] { coordinator_->start(true); });
    activate();
    click(entry_);
    type("warmup");
    ASSERT_TRUE(waitForEvent([](const HistoryEvent& e) { return typed(e, "warmup"); })) << describe(events());
    {
        Stopped stopped(window_->pid());
        type("stallword");
        onMain(main_, [&] { coordinator_->waitForAccessibilityCaptures(); });
        ASSERT_TRUE(waitForEvent([](const HistoryEvent& e) {
            return isTyping(e) && !e.keyboard->text && e.keyboard->inputCount.value_or(0) > 0;
        })) << "the stalled keys were not counted:\n" << describe(events());
    }
    click(entry_);
    type("resumed");
    ASSERT_TRUE(waitForEvent([](const HistoryEvent& e) { return typed(e, "resumed"); })) << describe(events());
    onMain(main_, [&] { coordinator_->stopAndFlush(); });
    // The entry's own value may hold the words once the application caught
    // up; no keyboard event may claim them as typed text.
    for (const auto& e : events()) {
        if (!isTyping(e)) continue;
        EXPECT_EQ(e.keyboard->text.value_or("").find("stall"), std::string::npos) << describe({e});
    }
}

// An editor marks its title once the document changes, at the very key that
// changes it: that key and what follows are still recorded, as one word.
class CaptureRetitlingWindowTest : public CaptureEndToEndTest {
protected:
    std::vector<std::string> windowOptions() const override { return {"--mark-edits"}; }
};

TEST_F(CaptureRetitlingWindowTest, TextTypedAsTheWindowRenamesItselfIsRecorded) {
    onMain(main_, [&] { coordinator_->start(true); });
    click(entry_);
    ASSERT_TRUE(eventually([&] {
        auto focus = adapters_->accessibility().keyboardFocusAt(SystemClock::shared().now());
        return focus && focus->role == "AXTextField" && focus->windowTitle == title_;
    })) << "the entry never took the focus";
    type("first");
    ASSERT_TRUE(waitForEvent([&](const HistoryEvent& e) { return e.window && e.window->title == "*" + title_; }))
        << "the new title was never seen:\n" << describe(events());
    type(" secondword");
    EXPECT_TRUE(waitForEvent([](const HistoryEvent& e) { return typed(e, "secondword"); })) << describe(events());
    EXPECT_TRUE(waitForEvent([](const HistoryEvent& e) { return typed(e, "first"); })) << describe(events());
}

// A browser with a private window and an ordinary one: what is typed in the
// private window reaches no event, whichever window is captured next.
class CapturePrivateWindowTest : public CaptureEndToEndTest {
protected:
    std::vector<std::string> windowOptions() const override {
        return {"--wmclass", "firefox", "Firefox", "--second-window", privateTitle_};
    }
    const std::string privateTitle_ = "Secret tab - Mozilla Firefox Private Browsing";
};

TEST_F(CapturePrivateWindowTest, PrivateTextNeverReachesAnEvent) {
    onMain(main_, [&] { coordinator_->start(true); });
    xdotool({"search", "--sync", "--name", "Private Browsing$", "windowactivate", "--sync"});
    xdotool({"mousemove", "--sync", "1", "1", "mousemove", "--sync", second_.x, second_.y, "click", "1"});
    type("zebra private words");
    activate();
    // Right after the switch a loaded machine may hear of the entry's focus
    // after the first keys, which then count without text.
    ASSERT_TRUE(typedAgainUntilRecorded("plainword")) << describe(events());
    EXPECT_EQ(waitForEvent([](const HistoryEvent& e) { return typed(e, "plainword"); })->application->bundleIdentifier,
              "firefox");
    onMain(main_, [&] { coordinator_->waitForAccessibilityCaptures(); });
    onMain(main_, [&] { coordinator_->stopAndFlush(); });
    const auto bytes = allStoredBytes(folder_.path());
    EXPECT_EQ(bytes.find("zebra"), std::string::npos) << "private text was stored";
    EXPECT_EQ(bytes.find("Private Browsing"), std::string::npos) << "the private window's title was stored";
}

// A browser's private window opened from its ordinary one, as Ctrl+Shift+P
// does: the two are windows of one process, so switching between them is no
// application switch, and, as a browser engine does, the windows announce
// their activation only as window events, never as a change of their active
// state. The private window hides itself only: the ordinary window is
// recorded before, between and after, and once the private window is closed.
class CapturePrivateWindowSwitchTest : public CaptureEndToEndTest {
protected:
    std::vector<std::string> windowOptions() const override {
        return {"--wmclass", "firefox", "Firefox", "--second-window-on-key", privateTitle_, "--quiet-activation"};
    }
    // Brings the private window to the front; what follows is typed once the
    // accessibility layer heard of the switch, as a person types after seeing it.
    void activatePrivate() {
        xdotool({"search", "--sync", "--name", "Private Browsing$", "windowactivate", "--sync"});
        eventually([&] {
            auto focus = adapters_->accessibility().keyboardFocusAt(SystemClock::shared().now());
            return focus && focus->windowTitle == privateTitle_;
        });
    }
    // Types `word` where the keyboard focus is until its text is recorded.
    bool typedUntilRecorded(const std::string& word) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            type(" " + word);
            if (waitForEvent([&](const HistoryEvent& e) { return typed(e, word); }, 10)) return true;
        }
        return false;
    }
    const std::string privateTitle_ = "Secret tab - Mozilla Firefox Private Browsing";
};

TEST_F(CapturePrivateWindowSwitchTest, TheOrdinaryWindowIsRecordedAroundThePrivateOne) {
    onMain(main_, [&] { coordinator_->start(true); });
    ASSERT_TRUE(typedAgainUntilRecorded("alphaword")) << describe(events());

    xdotool({"key", "ctrl+shift+p"});
    ASSERT_TRUE(window_->waitForOutput("second-open", 20)) << window_->output();
    activatePrivate();
    type("zebra private words");

    for (const std::string word : {"betaword", "gammaword"}) {
        SCOPED_TRACE(word);
        const auto switchedAt = SystemClock::shared().now().truncatedToSeconds();
        activate();
        ASSERT_TRUE(typedUntilRecorded(word)) << describe(events());
        // Coming back is a window change of the ordinary window.
        EXPECT_TRUE(waitForEvent([&](const HistoryEvent& e) {
            return e.timestamp >= switchedAt && e.kind == HistoryEventKind::windowChanged && e.window &&
                   e.window->title == title_;
        })) << describe(events());
        activatePrivate();
        type("zebra again");
    }

    xdotool({"key", "ctrl+w"});
    ASSERT_TRUE(window_->waitForOutput("second-closed", 20)) << window_->output();
    activate();
    ASSERT_TRUE(typedUntilRecorded("deltaword")) << describe(events());

    onMain(main_, [&] { coordinator_->waitForAccessibilityCaptures(); });
    onMain(main_, [&] { coordinator_->stopAndFlush(); });
    const auto bytes = allStoredBytes(folder_.path());
    std::vector<HistoryEvent> leaks;
    for (const auto& e : events())
        if (encodeCompact(Json(e)).find("zebra") != std::string::npos) leaks.push_back(e);
    EXPECT_EQ(bytes.find("zebra"), std::string::npos) << "private text was stored:\n" << describe(leaks);
    EXPECT_EQ(bytes.find("Private Browsing"), std::string::npos) << "the private window's title was stored";
}
