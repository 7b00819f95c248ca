#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <optional>
#include <thread>

#include "QuenbyPlatform/WorkMarkerHotKey.h"
#include "support/MainThreadQueue.h"
#include "support/PrivateDisplay.h"
#include "support/TempDir.h"
#include "support/XTestClient.h"

using namespace quenby;
using quenby::platform::WorkMarkerHotKey;
using quenby::testing::MainThreadQueue;
using quenby::testing::PrivateDisplay;

namespace {

const HotKeyChord kAltSpace{XK_space, HotKeyChord::alt};
const HotKeyChord kAltM{XK_m, HotKeyChord::alt};
// No keyboard has a key for it: asking for it changes nothing, and its answer
// comes only after every key event sent before it has been handled.
const HotKeyChord kNoKey{XK_VoidSymbol, HotKeyChord::alt};

using OtherClient = quenby::testing::XTestClient;

class WorkMarkerHotKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
        ASSERT_TRUE(keyboard_.connected());
        hotKey_.emplace(main_, display_.name());
        hotKey_->setOnPress([this] { ++presses_; });
    }

    HotKeyRegistration registerChord(HotKeyChord chord) {
        std::optional<HotKeyRegistration> outcome;
        hotKey_->registerChord(chord, [&](HotKeyRegistration r) { outcome = r; });
        EXPECT_TRUE(main_.runUntil([&] { return outcome.has_value(); })) << "no registration outcome";
        return outcome.value_or(HotKeyRegistration::unavailable);
    }
    // Presses seen once every key sent so far has reached the hot key.
    int settledPresses() {
        EXPECT_EQ(registerChord(kNoKey), HotKeyRegistration::invalidKey);
        return presses_;
    }

    PrivateDisplay display_;
    OtherClient keyboard_{display_.name()};
    MainThreadQueue main_;
    std::optional<WorkMarkerHotKey> hotKey_;
    int presses_ = 0;
};

}  // namespace

TEST_F(WorkMarkerHotKeyTest, AHoldIsOnePressAndANewPressIsAnother) {
    ASSERT_EQ(registerChord(kAltSpace), HotKeyRegistration::registered);
    EXPECT_EQ(settledPresses(), 0);

    // The server repeats a held key on its own timer, so this test holds the
    // key down for real time: fifty repeat periods of 10 ms.
    keyboard_.fastAutoRepeat();
    keyboard_.down(XK_Alt_L);
    keyboard_.down(XK_space);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(settledPresses(), 1);

    keyboard_.up(XK_space);
    EXPECT_EQ(settledPresses(), 1);
    keyboard_.down(XK_space);
    keyboard_.up(XK_space);
    keyboard_.up(XK_Alt_L);
    EXPECT_EQ(settledPresses(), 2);

    // The plain key and other chords are not the hot key.
    keyboard_.chord({}, XK_space);
    keyboard_.chord({XK_Control_L}, XK_space);
    keyboard_.chord({XK_Alt_L}, XK_m);
    EXPECT_EQ(settledPresses(), 2);
}

TEST_F(WorkMarkerHotKeyTest, AChordAnotherClientHoldsFailsAndTheOldOneStays) {
    ASSERT_EQ(registerChord(kAltM), HotKeyRegistration::registered);
    OtherClient other(display_.name());
    ASSERT_TRUE(other.connected());
    other.grab(XK_space, Mod1Mask);

    EXPECT_EQ(registerChord(kAltSpace), HotKeyRegistration::taken);
    keyboard_.chord({XK_Alt_L}, XK_space);
    EXPECT_EQ(settledPresses(), 0);
    EXPECT_EQ(other.receivedPresses(), 1) << "the other client keeps its key";
    keyboard_.chord({XK_Alt_L}, XK_m);
    EXPECT_EQ(settledPresses(), 1) << "the previous chord stays registered";

    // Once free, the new chord takes over and the old one is released.
    other.ungrab(XK_space, Mod1Mask);
    EXPECT_EQ(registerChord(kAltSpace), HotKeyRegistration::registered);
    keyboard_.chord({XK_Alt_L}, XK_m);
    keyboard_.chord({XK_Alt_L}, XK_space);
    EXPECT_EQ(settledPresses(), 2);
    other.grab(XK_m, Mod1Mask);
    keyboard_.chord({XK_Alt_L}, XK_m);
    EXPECT_EQ(other.receivedPresses(), 1) << "Alt+M was given back";
}

TEST_F(WorkMarkerHotKeyTest, FiresWithCapsLockAndNumLockOn) {
    ASSERT_EQ(registerChord(kAltSpace), HotKeyRegistration::registered);
    keyboard_.chord({}, XK_Caps_Lock);
    ASSERT_EQ(keyboard_.lockedModifiers() & LockMask, unsigned(LockMask));
    keyboard_.chord({XK_Alt_L}, XK_space);
    EXPECT_EQ(settledPresses(), 1);

    keyboard_.chord({}, XK_Num_Lock);
    ASSERT_NE(keyboard_.lockedModifiers() & ~unsigned(LockMask), 0u) << "Num Lock did not lock";
    keyboard_.chord({XK_Alt_L}, XK_space);
    EXPECT_EQ(settledPresses(), 2);

    keyboard_.chord({}, XK_Caps_Lock);
    ASSERT_EQ(keyboard_.lockedModifiers() & LockMask, 0u);
    keyboard_.chord({XK_Alt_L}, XK_space);
    EXPECT_EQ(settledPresses(), 3);
}

TEST_F(WorkMarkerHotKeyTest, AfterUnregisteringThePressGoesNowhere) {
    ASSERT_EQ(registerChord(kAltSpace), HotKeyRegistration::registered);
    hotKey_->unregister();
    keyboard_.chord({XK_Alt_L}, XK_space);
    EXPECT_EQ(settledPresses(), 0);
    OtherClient other(display_.name());
    other.grab(XK_space, Mod1Mask);
    keyboard_.chord({XK_Alt_L}, XK_space);
    EXPECT_EQ(other.receivedPresses(), 1);
}

TEST_F(WorkMarkerHotKeyTest, NothingArrivesOnceTheHotKeyIsGone) {
    ASSERT_EQ(registerChord(kAltSpace), HotKeyRegistration::registered);
    keyboard_.chord({XK_Alt_L}, XK_space);
    bool answered = false;
    hotKey_->registerChord(kAltM, [&](HotKeyRegistration) { answered = true; });
    hotKey_.reset();  // the press and the outcome may be queued already
    main_.runPending();
    EXPECT_EQ(presses_, 0);
    EXPECT_FALSE(answered);
}

TEST(WorkMarkerHotKey, WithoutAnXDisplayOrOnWaylandEveryRegistrationFails) {
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    struct Case {
        const char* what;
        std::string displayName;
        std::optional<std::pair<const char*, const char*>> env;
    } cases[] = {
        {"no server", ":9372", std::nullopt},
        {"a Wayland session", display.name(), std::pair{"XDG_SESSION_TYPE", "wayland"}},
        {"a Wayland display", display.name(), std::pair{"WAYLAND_DISPLAY", "wayland-0"}},
    };
    for (const auto& c : cases) {
        std::optional<quenby::testing::ScopedEnv> env;
        if (c.env) env.emplace(c.env->first, c.env->second);
        MainThreadQueue main;
        WorkMarkerHotKey hotKey(main, c.displayName);
        std::vector<HotKeyRegistration> outcomes;
        for (const auto& chord : {kAltSpace, kAltM})
            hotKey.registerChord(chord, [&](HotKeyRegistration r) { outcomes.push_back(r); });
        hotKey.unregister();
        ASSERT_TRUE(main.runUntil([&] { return outcomes.size() == 2; })) << c.what;
        EXPECT_EQ(outcomes, std::vector(2, HotKeyRegistration::unavailable)) << c.what;
        // Asked after the thread gave up: answered too.
        hotKey.registerChord(kAltSpace, [&](HotKeyRegistration r) { outcomes.push_back(r); });
        ASSERT_TRUE(main.runUntil([&] { return outcomes.size() == 3; })) << c.what;
        EXPECT_EQ(outcomes.back(), HotKeyRegistration::unavailable) << c.what;
    }
}

// The application names its keys through the interface, without X headers;
// the grab takes them as X keysyms.
TEST(WorkMarkerHotKey, TheInterfaceNamedKeysAreTheXKeysyms) {
    const std::pair<uint32_t, KeySym> keys[] = {
        {HotKeyChord::spaceKey, XK_space},          {HotKeyChord::letterKey('a'), XK_a},
        {HotKeyChord::letterKey('k'), XK_k},        {HotKeyChord::letterKey('m'), XK_m},
        {HotKeyChord::letterKey('z'), XK_z},        {HotKeyChord::digitKey('0'), XK_0},
        {HotKeyChord::digitKey('9'), XK_9},
    };
    for (const auto& [named, keysym] : keys) EXPECT_EQ(named, keysym) << std::hex << keysym;
}
