// The marker controller over the real X11 hot key on an X server of the
// test's own, with a real marker store in a scratch folder: keys pressed
// through XTest mark the moment in "work-markers/records", a long hold marks
// it once, and a shortcut another client holds is refused while the old one
// keeps working. Only the desktop capture is a stand-in.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "QuenbyApp/markers/WorkMarkerController.h"
#include "QuenbyPlatform/WorkMarkerHotKey.h"
#include "support/MainThreadQueue.h"
#include "support/PrivateDisplay.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
// X11 last: its macros (Status, None) would rename names in the headers above.
#include "support/XTestClient.h"

#include <X11/keysym.h>

using namespace quenby;
using namespace quenby::app;
using quenby::testing::MainThreadQueue;
using quenby::testing::PrivateDisplay;
using quenby::testing::XTestClient;

namespace {

class WorkMarkerHotKeyAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        ASSERT_TRUE(keyboard.connected());
    }
    void TearDown() override {
        controller.reset();
        main.runPending();
    }

    void make() {
        controller = std::make_unique<WorkMarkerController>(WorkMarkerControllerDependencies{
            .hotKey = hotKey,
            .capture =
                [this](Timestamp at, markers::WorkMarkerStore& target, CaptureMarkerRecorder::Completion done) {
                    auto marker =
                        markers::WorkMarker::make(Uuid::random(), at, at, ApplicationContext{.name = "Text Editor"},
                                                  WindowContext{.title = "笔记.txt"}, {});
                    target.insert(marker);
                    done(marker);
                },
            .mayMark = [] { return true; },
            .store = store,
            .memoryStore = memoryStore,
            .workStore = workStore,
            .defaults = defaults,
            .main = main,
            .jobs = jobs,
            .center = center,
        });
        controller->setOnReceipt(
            [this](const std::string& text, bool isError) { receipts.emplace_back(text, isError); });
        // The launch registration runs on the hot key's thread; requests are
        // answered in order, and one for a key no keyboard has changes nothing.
        bool answered = false;
        hotKey.registerChord({XK_VoidSymbol, HotKeyChord::alt}, [&](HotKeyRegistration) { answered = true; });
        ASSERT_TRUE(main.runUntil([&] { return answered; })) << "the hot key did not answer";
    }
    // Runs the main thread until `n` receipts came and the history shows them.
    bool receiptsReach(size_t n) {
        return main.runUntil([&] { return receipts.size() >= n && controller->entries().size() >= n; });
    }
    size_t records() const {
        std::error_code ec;
        if (!std::filesystem::exists(store->recordsDirectory(), ec)) return 0;
        return std::distance(std::filesystem::directory_iterator(store->recordsDirectory()), {});
    }
    // Chooses `shortcut` and runs the main thread until the hot key answered:
    // the shortcut changed, or an error appeared.
    void choose(WorkMarkerShortcut shortcut) {
        const bool hadError = controller->shortcutError().has_value();
        controller->setShortcut(shortcut);
        ASSERT_TRUE(main.runUntil([&] {
            return controller->shortcut() == shortcut || (!hadError && controller->shortcutError());
        })) << "no registration outcome";
    }

    PrivateDisplay display;
    XTestClient keyboard{display.name()};
    quenby::testing::TempDir dir;
    MainThreadQueue main;
    NotificationCenter center;
    InMemoryPreferences defaults;
    std::shared_ptr<markers::WorkMarkerStore> store =
        std::make_shared<markers::WorkMarkerStore>(dir / "work-markers", center);
    MemoryStore memoryStore{dir / "memories", center};
    ActiveWorkStore workStore{dir / "ambrel", SystemClock::shared(), center};
    BackgroundJobs jobs{{}, &main};
    platform::WorkMarkerHotKey hotKey{main, display.name()};
    std::vector<std::pair<std::string, bool>> receipts;
    std::unique_ptr<WorkMarkerController> controller;
};

}  // namespace

TEST_F(WorkMarkerHotKeyAppTest, EachPressRecordsAMarkerFileAndAHoldRecordsOnlyOne) {
    make();
    keyboard.chord({XK_Alt_L}, XK_space);
    ASSERT_TRUE(receiptsReach(1));
    EXPECT_EQ(receipts[0], (std::pair<std::string, bool>{"已标记此刻", false}));
    EXPECT_EQ(store->recordsDirectory(), dir / "work-markers" / "records");
    EXPECT_EQ(records(), 1u);
    EXPECT_EQ(controller->entries()[0].marker.displayContext(), "笔记.txt");
    // Released and pressed again: a second one.
    keyboard.chord({XK_Alt_L}, XK_space);
    ASSERT_TRUE(receiptsReach(2));
    EXPECT_EQ(records(), 2u);

    // The server repeats a held key on its own timer, so the hold lasts real
    // time, fifty repeat periods of 10 ms, with the main thread running all
    // along so that every press reaching it would be marked.
    keyboard.fastAutoRepeat();
    keyboard.down(XK_Alt_L);
    keyboard.down(XK_space);
    main.runUntil([] { return false; }, 0.5);
    keyboard.up(XK_space);
    keyboard.up(XK_Alt_L);
    // Answered only after every key event sent before it has been handled.
    choose(WorkMarkerShortcut::optionK);
    main.runPending();
    ASSERT_TRUE(main.runUntil([&] { return !controller->isSaving() && receipts.size() == records(); }));
    EXPECT_EQ(records(), 3u);
    EXPECT_EQ(receipts.size(), 3u);
}

TEST_F(WorkMarkerHotKeyAppTest, AShortcutAnotherClientHoldsIsRefusedAndTheOldOneKeepsMarking) {
    make();
    XTestClient other(display.name());
    ASSERT_TRUE(other.connected());
    other.grab(XK_m, Mod1Mask);

    choose(WorkMarkerShortcut::optionM);
    EXPECT_EQ(controller->shortcutError(), "这组快捷键已被占用，请选择另一组。");
    EXPECT_EQ(controller->shortcut(), WorkMarkerShortcut::optionSpace);
    EXPECT_FALSE(defaults.value(kWorkMarkerShortcutKey));

    // ⌥M stays the other client's; ⌥ Space still marks, and only once: a press
    // of ⌥M that reached us would have come first.
    keyboard.chord({XK_Alt_L}, XK_m);
    keyboard.chord({XK_Alt_L}, XK_space);
    ASSERT_TRUE(receiptsReach(1));
    EXPECT_EQ(receipts.size(), 1u);
    EXPECT_EQ(records(), 1u);
    EXPECT_EQ(other.receivedPresses(), 1);

    // Once it is free, choosing it works, is stored and replaces ⌥ Space.
    other.ungrab(XK_m, Mod1Mask);
    choose(WorkMarkerShortcut::optionM);
    EXPECT_FALSE(controller->shortcutError());
    EXPECT_EQ(controller->shortcut(), WorkMarkerShortcut::optionM);
    EXPECT_EQ(defaults.value(kWorkMarkerShortcutKey), "optionM");
    keyboard.chord({XK_Alt_L}, XK_space);
    keyboard.chord({XK_Alt_L}, XK_m);
    ASSERT_TRUE(receiptsReach(2));
    EXPECT_EQ(receipts.size(), 2u);
    EXPECT_EQ(records(), 2u);
}

TEST_F(WorkMarkerHotKeyAppTest, AStoredShortcutTakenAtLaunchShowsTheLaunchTextAndMarksNothing) {
    // The user's own choice, not the default: it is not replaced.
    defaults.set(kWorkMarkerShortcutKey, "optionM");
    XTestClient other(display.name());
    ASSERT_TRUE(other.connected());
    other.grab(XK_m, Mod1Mask);
    make();
    ASSERT_TRUE(main.runUntil([&] { return controller->shortcutError().has_value(); }));
    EXPECT_EQ(controller->shortcutError(), "快捷键被占用，请在通用设置里选择另一组。");
    EXPECT_EQ(controller->shortcut(), WorkMarkerShortcut::optionM);

    keyboard.chord({XK_Alt_L}, XK_m);
    EXPECT_EQ(other.receivedPresses(), 1);
    // Picking another one that is free makes marking work.
    choose(WorkMarkerShortcut::optionK);
    EXPECT_FALSE(controller->shortcutError());
    keyboard.chord({XK_Alt_L}, XK_k);
    ASSERT_TRUE(receiptsReach(1));
    EXPECT_EQ(records(), 1u);
}

namespace {

bool grabRefused = false;

// Whether another client holds Alt+Space on `display`: a grab of it is refused.
bool altSpaceHeld(const std::string& display) {
    Display* probe = XOpenDisplay(display.c_str());
    if (!probe) return false;
    grabRefused = false;
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
        if (e->error_code == BadAccess) grabRefused = true;
        return 0;
    });
    XGrabKey(probe, XKeysymToKeycode(probe, XK_space), Mod1Mask, DefaultRootWindow(probe), False, GrabModeAsync,
             GrabModeAsync);
    XSync(probe, False);
    XSetErrorHandler(previous);
    XCloseDisplay(probe);  // a grab it did get goes with it
    return grabRefused;
}

}  // namespace

// Openbox holds Alt+Space for its window menu, as GNOME and KDE do: a newcomer
// gets the first other shortcut the server grants, stored, and told so.
TEST_F(WorkMarkerHotKeyAppTest, UnderOpenboxTheDefaultFallsToAFreeShortcut) {
    quenby::testing::Subprocess openbox({"openbox", "--sm-disable"});
    // Polled: nothing is posted to the main queue while openbox starts, so
    // waiting on the queue would see the grab only at its deadline. Beside a
    // loaded run openbox has been seen to take most of a minute.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    bool held = altSpaceHeld(display.name());
    while (!held && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held = altSpaceHeld(display.name());
    }
    ASSERT_TRUE(held) << "openbox took no Alt+Space";
    make();
    ASSERT_TRUE(main.runUntil([&] { return controller->shortcut() != WorkMarkerShortcut::optionSpace; }, 10))
        << controller->shortcutError().value_or("");
    EXPECT_EQ(controller->shortcut(), WorkMarkerShortcut::optionM);
    EXPECT_FALSE(controller->shortcutError());
    EXPECT_EQ(controller->replacedDefault(), WorkMarkerShortcut::optionSpace);
    EXPECT_EQ(defaults.value(kWorkMarkerShortcutKey), "optionM");
    keyboard.chord({XK_Alt_L}, XK_m);
    ASSERT_TRUE(receiptsReach(1));
    EXPECT_EQ(records(), 1u);
}
