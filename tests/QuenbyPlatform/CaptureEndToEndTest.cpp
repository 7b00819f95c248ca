// Capture through the real Linux adapters: a private X server with a window
// manager, a private session bus with the accessibility bus, a mock logind on a
// private system bus, a GTK window driven by xdotool, the real coordinator and
// a segment store in a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <sstream>
#include <unistd.h>

#include "QuenbyCore/capture/CaptureCoordinator.h"
#include "QuenbyCore/events/ObservationSettingsStore.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyPlatform/LinuxCaptureEnvironment.h"
#include "support/PrivateDesktop.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::platform;
using quenby::testing::eventually;
using quenby::testing::readAll;
using quenby::testing::Subprocess;
using quenby::testing::xdotool;

namespace {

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
        const auto script =
            std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "gtk-test-window.py";
        window_ = std::make_unique<Subprocess>(std::vector<std::string>{
            "/usr/bin/env", "-u", "NO_AT_BRIDGE", "GTK_MODULES=gail:atk-bridge", "/usr/bin/python3", script.string(),
            title_});
        ASSERT_TRUE(window_->waitForOutput("ready", 20)) << window_->output();
        std::istringstream lines(window_->output());
        std::string name;
        Point point;
        while (lines >> name && name != "ready") {
            lines >> point.x >> point.y;
            if (name == "entry") entry_ = point;
            if (name == "password") password_ = point;
            if (name == "button") button_ = point;
        }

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

    // Every byte the store wrote, in every file under its root.
    std::string allStoredBytes() {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root()))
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
    Point entry_, password_, button_;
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
        click(entry_);
        type("afterunlock");
        ASSERT_TRUE(waitForEvent([](const HistoryEvent& e) { return typed(e, "afterunlock"); }));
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
        click(entry_);
        type("afterwake");
        ASSERT_TRUE(waitForEvent([](const HistoryEvent& e) { return typed(e, "afterwake"); }));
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
