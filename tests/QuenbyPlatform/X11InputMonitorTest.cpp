#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "QuenbyPlatform/X11InputMonitor.h"
#include "QuenbyPlatform/XkbKeyTranslator.h"
#include "support/PrivateDisplay.h"
#include "support/Subprocess.h"

using namespace quenby;
using namespace quenby::platform;
using quenby::testing::PrivateDisplay;

namespace {

class Recorder {
public:
    void operator()(const RawInputEvent& e) {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
        changed_.notify_all();
    }
    // Waits (at most 10 s) until `done` holds for the events seen so far.
    template <class Pred>
    bool waitFor(Pred done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return done(events_); });
    }
    std::vector<RawInputEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RawInputEvent> events_;
};

std::vector<RawInputEvent> ofKind(const std::vector<RawInputEvent>& events, RawInputEventKind kind) {
    std::vector<RawInputEvent> out;
    for (const auto& e : events)
        if (e.kind() == kind) out.push_back(e);
    return out;
}

int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return quenby::testing::runProgram(args);
}

}  // namespace

TEST(XkbKeyTranslator, KeyCodesTextAndModifiersOfAUSKeyboard) {
    auto t = XkbKeyTranslator::fromNames("evdev", "pc105", "us");
    ASSERT_NE(t, nullptr);
    // X11 key codes of the evdev keymap.
    struct Case {
        uint32_t x11;
        int64_t keyCode;
        std::optional<std::string> text;
    } cases[] = {
        {38, 0, "a"},     {56, 11, "b"},   {36, 36, "\r"},         {104, 76, "\r"}, {22, 51, "\b"},
        {9, 53, "\x1b"},  {23, 48, "\t"},  {113, 123, std::nullopt}, {114, 124, std::nullopt},
        {116, 125, std::nullopt}, {111, 126, std::nullopt}, {10, 18, "1"}, {65, 49, " "}, {119, 117, "\x7f"},
    };
    for (const auto& c : cases) {
        const auto press = t->keyDown(c.x11);
        t->keyUp(c.x11);
        EXPECT_EQ(press.keyCode, c.keyCode) << c.x11;
        EXPECT_EQ(press.text, c.text) << c.x11;
        EXPECT_FALSE(press.isModifierKey) << c.x11;
        EXPECT_EQ(press.modifiers, 0u) << c.x11;
    }

    // Super, Shift held: "command" and "shift"; the modifier keys themselves are
    // marked so the monitor reports no key for them.
    for (uint32_t modifierKey : {133u, 50u}) EXPECT_TRUE(t->keyDown(modifierKey).isModifierKey);
    auto shifted = t->keyDown(38);
    EXPECT_EQ(shifted.text, "A");
    EXPECT_EQ(modifierNames(shifted.modifiers), (std::vector<std::string>{"command", "shift"}));
    t->keyUp(38);
    t->keyUp(50);
    t->keyUp(133);
    EXPECT_EQ(t->modifiers(), 0u);

    EXPECT_TRUE(t->keyDown(37).isModifierKey);  // Control_L
    EXPECT_TRUE(t->keyDown(64).isModifierKey);  // Alt_L
    EXPECT_EQ(modifierNames(t->modifiers()), (std::vector<std::string>{"control", "option"}));
    t->keyUp(37);
    t->keyUp(64);

    // Caps Lock changes the text but is not a reported modifier.
    EXPECT_TRUE(t->keyDown(66).isModifierKey);
    t->keyUp(66);
    const auto capital = t->keyDown(38);
    EXPECT_EQ(capital.text, "A");
    EXPECT_EQ(capital.modifiers, 0u);
}

// The state the server reports is the state: keys alone change nothing, and
// the reported group picks the layout.
TEST(XkbKeyTranslator, TheServersStateDecidesModifiersAndLayout) {
    auto t = XkbKeyTranslator::fromNames("evdev", "pc105", "us,ru", XkbKeyTranslator::StateSource::server);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->keyDown(50).isModifierKey);  // Shift_L: not followed without a report
    EXPECT_EQ(t->keyDown(38).text, "a");
    EXPECT_EQ(t->modifiers(), 0u);

    const uint32_t shift = 1, control = 4, lock = 2;
    struct Case {
        XkbKeyTranslator::ServerState state;
        std::string text;
        std::vector<std::string> modifiers;
    } cases[] = {
        {{shift, 0, 0, 0, 0, 0}, "A", {"shift"}},
        {{0, shift, 0, 0, 0, 0}, "A", {"shift"}},             // a latched Shift (sticky keys)
        {{0, 0, lock, 0, 0, 0}, "A", {}},                    // Caps Lock: not a reported modifier
        {{control, 0, 0, 0, 0, 0}, "\x01", {"control"}},
        {{0, 0, 0, 0, 0, 1}, "\u0444", {}},                 // the second layout locked: Cyrillic ef
        {{shift, 0, 0, 0, 0, 1}, "\u0424", {"shift"}},
        {{0, 0, 0, 0, 0, 0}, "a", {}},
    };
    for (const auto& c : cases) {
        t->setState(c.state);
        const auto press = t->keyDown(38);
        EXPECT_EQ(press.text, c.text) << c.text;
        EXPECT_EQ(modifierNames(press.modifiers), c.modifiers) << c.text;
        t->keyUp(38);
    }

    // With the state from keys, a report changes nothing.
    auto keys = XkbKeyTranslator::fromNames("evdev", "pc105", "us");
    ASSERT_NE(keys, nullptr);
    keys->setState({shift, 0, 0, 0, 0, 0});
    EXPECT_EQ(keys->keyDown(38).text, "a");
}

TEST(XkbKeyTranslator, RemappedKeysAreNamedByTheirSymbol) {
    EXPECT_EQ(XkbKeyTranslator::virtualKeyCode(250, 0xff0d /* Return */), 36);
    EXPECT_EQ(XkbKeyTranslator::virtualKeyCode(250, 0xff8d /* KP_Enter */), 76);
    EXPECT_EQ(XkbKeyTranslator::virtualKeyCode(250, 'q'), 12);
    EXPECT_EQ(XkbKeyTranslator::virtualKeyCode(250, 0x4e2d /* no key */), 1250);
}

TEST(X11InputMonitor, FailsToStartWithoutADisplay) {
    X11InputMonitor monitor([](const RawInputEvent&) {}, SystemClock::shared(), ":9371");
    try {
        monitor.start();
        FAIL() << "started without a display";
    } catch (const InputEventMonitorError& e) {
        EXPECT_EQ(e.code(), InputEventMonitorError::Code::eventTapUnavailable);
    }
    EXPECT_FALSE(monitor.isListening());
    monitor.stop();
}

TEST(X11InputMonitor, ReportsKeysClicksAndScrollsWithoutGrabbing) {
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    Recorder recorder;
    X11InputMonitor monitor([&](const RawInputEvent& e) { recorder(e); }, SystemClock::shared(), display.name());
    monitor.stop();  // never started: nothing happens
    monitor.start();
    monitor.start();  // already listening: one tap only
    ASSERT_TRUE(monitor.isListening());
    const auto before = SystemClock::shared().now();

    ASSERT_EQ(xdotool({"type", "--delay", "20", "ab"}), 0);
    ASSERT_EQ(xdotool({"key", "Return"}), 0);
    ASSERT_EQ(xdotool({"key", "super+shift+c"}), 0);
    ASSERT_EQ(xdotool({"key", "d"}), 0);
    ASSERT_EQ(xdotool({"mousemove", "--sync", "200", "150"}), 0);
    ASSERT_EQ(xdotool({"click", "--repeat", "2", "--delay", "60", "1"}), 0);
    ASSERT_EQ(xdotool({"click", "3"}), 0);
    ASSERT_EQ(xdotool({"click", "4"}), 0);
    ASSERT_EQ(xdotool({"click", "7"}), 0);

    ASSERT_TRUE(recorder.waitFor([](const std::vector<RawInputEvent>& events) {
        return ofKind(events, RawInputEventKind::scrollWheel).size() >= 2;
    })) << "got " << recorder.events().size() << " events";
    const auto events = recorder.events();

    // Keys: the modifier keys alone give nothing; xdotool's shift for "c" is
    // held, and released again before "d".
    const auto keys = ofKind(events, RawInputEventKind::keyDown);
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0].text(), "a");
    EXPECT_EQ(keys[0].keyCode(), 0);
    EXPECT_EQ(keys[1].text(), "b");
    EXPECT_EQ(keys[2].keyCode(), 36);
    EXPECT_EQ(keys[3].keyCode(), 8);
    EXPECT_EQ(keys[3].modifiers(), (std::vector<std::string>{"command", "shift"}));
    EXPECT_EQ(keys[4].text(), "d");
    for (size_t i : {0, 1, 2, 4}) EXPECT_TRUE(keys[i].modifiers().empty()) << i;
    for (const auto& k : keys) {
        EXPECT_EQ(k.clickCount(), 0);
        EXPECT_EQ(k.scrollDeltaX(), 0);
        EXPECT_EQ(k.scrollDeltaY(), 0);
    }

    // Clicks: the pointer position, and the second press of a quick pair counts 2.
    const auto downs = ofKind(events, RawInputEventKind::leftMouseDown);
    const auto ups = ofKind(events, RawInputEventKind::leftMouseUp);
    ASSERT_EQ(downs.size(), 2u);
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(downs[0].clickCount(), 1);
    EXPECT_EQ(downs[1].clickCount(), 2);
    EXPECT_EQ(ups[1].clickCount(), 2);
    EXPECT_EQ(downs[0].location(), (ScreenPoint{200, 150}));
    EXPECT_EQ(downs[0].keyCode(), 0);
    EXPECT_FALSE(downs[0].text().has_value());
    const auto rights = ofKind(events, RawInputEventKind::rightMouseDown);
    ASSERT_EQ(rights.size(), 1u);
    EXPECT_EQ(rights[0].clickCount(), 1);

    // Wheel: one step up, one step right, as scrolls and never as clicks.
    const auto scrolls = ofKind(events, RawInputEventKind::scrollWheel);
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(scrolls[0].scrollDeltaX(), 0);
    EXPECT_EQ(scrolls[0].scrollDeltaY(), X11InputMonitor::kScrollPointsPerStep);
    EXPECT_EQ(scrolls[1].scrollDeltaX(), -X11InputMonitor::kScrollPointsPerStep);
    EXPECT_EQ(scrolls[1].scrollDeltaY(), 0);
    EXPECT_EQ(scrolls[0].clickCount(), 0);
    EXPECT_EQ(scrolls[0].location(), (ScreenPoint{200, 150}));
    EXPECT_TRUE(ofKind(events, RawInputEventKind::otherMouseDown).empty());

    for (const auto& e : events) {
        EXPECT_EQ(e.eventCount(), 1);
        EXPECT_EQ(e.endedAt(), e.timestamp());
        EXPECT_GE(e.timestamp(), before);
    }

    monitor.stop();
    monitor.stop();
    EXPECT_FALSE(monitor.isListening());
}

TEST(X11InputMonitor, ReportsLeftButtonDragsOnly) {
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    Recorder recorder;
    X11InputMonitor monitor([&](const RawInputEvent& e) { recorder(e); }, SystemClock::shared(), display.name());
    monitor.start();

    // Relative moves go through the input devices (absolute ones only warp).
    ASSERT_EQ(xdotool({"mousemove", "--sync", "100", "100"}), 0);
    ASSERT_EQ(xdotool({"mousemove_relative", "--sync", "50", "0"}), 0);  // no button: not reported
    ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
    ASSERT_EQ(xdotool({"mousemove_relative", "--sync", "150", "20"}), 0);
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);

    ASSERT_TRUE(recorder.waitFor([](const std::vector<RawInputEvent>& events) {
        return !ofKind(events, RawInputEventKind::leftMouseUp).empty();
    }));
    const auto events = recorder.events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind(), RawInputEventKind::leftMouseDown);
    EXPECT_EQ(events.front().location(), (ScreenPoint{150, 100}));
    const auto drags = ofKind(events, RawInputEventKind::leftMouseDragged);
    ASSERT_FALSE(drags.empty());
    EXPECT_EQ(drags.back().location(), (ScreenPoint{300, 120}));
    EXPECT_EQ(events.back().kind(), RawInputEventKind::leftMouseUp);
    EXPECT_EQ(events.back().location(), (ScreenPoint{300, 120}));
}
