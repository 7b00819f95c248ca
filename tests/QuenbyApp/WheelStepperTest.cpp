// The slider's scroll stepping: trackpad travel adds up to 12 points per tick,
// wheel notches step one each, and pauses, reversals, new gestures and
// inertia behave as a tick slider's should.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuenbyApp/window/WheelStepper.h"

using namespace quenby::app;

namespace {

WheelInput pixels(double y, double at, WheelPhase phase = WheelPhase::update) {
    return {.pixelY = y, .phase = phase, .timestamp = at};
}
WheelInput notch(double angle, double at) { return {.angleY = angle, .timestamp = at}; }

// The ticks each event gives, in order.
std::vector<int> ticks(const std::vector<WheelInput>& events) {
    WheelStepper stepper;
    std::vector<int> out;
    for (const auto& e : events) out.push_back(stepper.step(e));
    return out;
}

}  // namespace

TEST(WheelStepperTest, EventsBecomeTicks) {
    const struct {
        const char* name;
        std::vector<WheelInput> events;
        std::vector<int> ticks;
    } cases[] = {
        {"eleven points change nothing", {pixels(4, 1.0), pixels(4, 1.05), pixels(3, 1.1)}, {0, 0, 0}},
        {"the twelfth moves one", {pixels(4, 1.0), pixels(4, 1.05), pixels(3, 1.1), pixels(1, 1.15)}, {0, 0, 0, 1}},
        {"downwards is the other way", {pixels(-6, 1.0), pixels(-6, 1.1)}, {0, -1}},
        {"at most one tick per event", {pixels(40, 1.0), pixels(40, 1.1)}, {1, 1}},
        {"a pause over 0.25 s starts again", {pixels(8, 1.0), pixels(8, 1.26)}, {0, 0}},
        {"a pause of 0.25 s does not", {pixels(8, 1.0), pixels(8, 1.25)}, {0, 1}},
        {"a reversal starts again", {pixels(8, 1.0), pixels(-8, 1.05), pixels(8, 1.1)}, {0, 0, 0}},
        {"a new gesture starts again", {pixels(8, 1.0), pixels(8, 1.05, WheelPhase::begin)}, {0, 0}},
        {"inertia moves nothing", {pixels(30, 1.0, WheelPhase::momentum), pixels(30, 1.05, WheelPhase::momentum)},
         {0, 0}},
        {"every notch moves one", {notch(120, 1.0), notch(120, 1.02), notch(-120, 1.04)}, {1, 1, -1}},
        {"half notches add up", {notch(60, 1.0), notch(60, 1.1)}, {0, 1}},
        {"a larger horizontal delta wins",
         {{.pixelX = -13, .pixelY = 5, .timestamp = 1.0}, {.pixelX = 5, .pixelY = 13, .timestamp = 1.01}},
         {-1, 1}},
        {"no delta", {notch(0, 1.0), pixels(0, 1.1)}, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(ticks(c.events), c.ticks) << c.name;
}

TEST(WheelStepperTest, AFiredTickEmptiesTheCountAndRemembersTheTime) {
    WheelStepper stepper;
    EXPECT_EQ(stepper.step(pixels(5, 2.0)), 0);
    EXPECT_DOUBLE_EQ(stepper.accumulatedDelta(), 5);
    EXPECT_EQ(stepper.step(pixels(7, 2.1)), 1);
    EXPECT_DOUBLE_EQ(stepper.accumulatedDelta(), 0);
    EXPECT_DOUBLE_EQ(stepper.lastScrollAt(), 2.1);
    // Inertia leaves both untouched.
    EXPECT_EQ(stepper.step(pixels(11, 2.2, WheelPhase::momentum)), 0);
    EXPECT_DOUBLE_EQ(stepper.lastScrollAt(), 2.1);
}
