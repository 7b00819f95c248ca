#include <gtest/gtest.h>

#include "QuenbyCore/platform/InputClickCounter.h"
#include "QuenbyCore/platform/InputEventMonitor.h"
#include "QuenbyCore/platform/RawInputEvent.h"

using namespace quenby;

TEST(InputEventMonitor, ModifierNamesKeepFixedOrder) {
    struct Case {
        uint32_t flags;
        std::vector<std::string> names;
    } cases[] = {
        {0, {}},
        {kInputModifierShift | kInputModifierCommand, {"command", "shift"}},
        {kInputModifierFunction | kInputModifierOption | kInputModifierControl, {"control", "option", "function"}},
        {kInputModifierCommand | kInputModifierControl | kInputModifierOption | kInputModifierShift |
             kInputModifierFunction,
         {"command", "control", "option", "shift", "function"}},
        {1u << 20, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(modifierNames(c.flags), c.names) << c.flags;
}

TEST(InputEventMonitor, GeneralInitializerNormalisesCountAndEnd) {
    const auto t = Timestamp::fromWholeUnixSeconds(1'741'080'000);
    const RawInputEvent tapped(RawInputEventKind::keyDown, t, {3, 4}, 0, 36, "\r", {"command"});
    EXPECT_EQ(tapped.eventCount(), 1);
    EXPECT_EQ(tapped.endedAt(), t);
    EXPECT_EQ(tapped.scrollDeltaX(), 0);
    EXPECT_EQ(tapped.scrollDeltaY(), 0);
    EXPECT_EQ(tapped.location(), (ScreenPoint{3, 4}));

    for (int64_t count : {-5, 0, 1}) {
        const RawInputEvent e(RawInputEventKind::scrollWheel, t, {}, 0, 0, std::nullopt, {}, 0, 0, count);
        EXPECT_EQ(e.eventCount(), 1) << count;
    }
    const auto later = t.addingSeconds(2);
    const RawInputEvent aggregate(RawInputEventKind::scrollWheel, t, {10, 20}, 0, 0, std::nullopt, {"shift"}, -4,
                                  30, 12, later);
    EXPECT_EQ(aggregate.eventCount(), 12);
    EXPECT_EQ(aggregate.endedAt(), later);
    EXPECT_EQ(aggregate.scrollDeltaX(), -4);
    EXPECT_EQ(aggregate.scrollDeltaY(), 30);
    EXPECT_NE(aggregate, tapped);
    EXPECT_EQ(aggregate, aggregate);
}

TEST(InputEventMonitor, ErrorCarriesItsMessage) {
    const InputEventMonitorError error(InputEventMonitorError::Code::eventTapUnavailable);
    EXPECT_STREQ(error.what(),
                 "Ambrel暂时无法读取输入事件。请确认“辅助功能”已授权；如果刚打开开关，请退出并重新打开Ambrel。");
    EXPECT_EQ(error, InputEventMonitorError(InputEventMonitorError::Code::eventTapUnavailable));
}

TEST(InputEventMonitor, ClickCountingFollowsTimeDistanceAndButton) {
    struct Press {
        int button;
        uint32_t milliseconds;
        ScreenPoint at;
        int64_t expected;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
    } cases[] = {
        {"single", {{1, 10000, {100, 100}, 1}}},
        {"double and triple", {{1, 10000, {100, 100}, 1}, {1, 10300, {102, 101}, 2}, {1, 10600, {103, 99}, 3}}},
        {"too slow", {{1, 10000, {100, 100}, 1}, {1, 10410, {100, 100}, 1}}},
        {"at the limit", {{1, 10000, {100, 100}, 1}, {1, 10400, {105, 95}, 2}}},
        {"moved too far", {{1, 10000, {100, 100}, 1}, {1, 10100, {106, 100}, 1}}},
        {"other button breaks the run", {{1, 10000, {0, 0}, 1}, {3, 10100, {0, 0}, 1}, {1, 10200, {0, 0}, 1}}},
        {"time going backwards restarts", {{1, 10000, {0, 0}, 1}, {1, 9900, {0, 0}, 1}}},
        {"across the clock wrap", {{1, 4294967200u, {0, 0}, 1}, {1, 100, {0, 0}, 2}}},
    };
    for (const auto& c : cases) {
        InputClickCounter counter;
        for (const auto& p : c.presses) {
            EXPECT_EQ(counter.press(p.button, p.milliseconds, p.at), p.expected) << c.name << " at " << p.milliseconds;
            EXPECT_EQ(counter.current(p.button), p.expected) << c.name;
        }
    }
    InputClickCounter counter;
    counter.press(1, 1000, {});
    EXPECT_EQ(counter.current(3), 0);
    counter.reset();
    EXPECT_EQ(counter.current(1), 0);
    EXPECT_EQ(counter.press(1, 1100, {}), 1);
}
