// The window's animation timing: the two curves, and a value that moves to a
// new target over 0.14 s and picks up from where it is when retargeted.

#include <gtest/gtest.h>

#include <cmath>

#include "QuenbyApp/window/AmbrelTransition.h"

using namespace quenby::app;

namespace {

// The curve's y at x = t, read off a dense walk along the curve's parameter:
// a second way to the same point that shares nothing with the solver.
double sampledCurve(double x1, double y1, double x2, double y2, double t) {
    const auto coordinate = [](double a, double b, double s) {
        return 3 * (1 - s) * (1 - s) * s * a + 3 * (1 - s) * s * s * b + s * s * s;
    };
    double best = 0, bestDistance = 2;
    for (int i = 0; i <= 200000; ++i) {
        const double s = i / 200000.0;
        const double distance = std::fabs(coordinate(x1, x2, s) - t);
        if (distance < bestDistance) bestDistance = distance, best = coordinate(y1, y2, s);
    }
    return best;
}

}  // namespace

TEST(AmbrelTransitionTest, CurvesFollowTheirBeziers) {
    for (double t : {0.05, 0.25, 0.5, 0.8, 0.97}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(ambrelEase(AmbrelEasing::easeOut, t), sampledCurve(0, 0, 0.58, 1, t), 1e-4);
        EXPECT_NEAR(ambrelEase(AmbrelEasing::easeInOut, t), sampledCurve(0.42, 0, 0.58, 1, t), 1e-4);
        EXPECT_DOUBLE_EQ(ambrelEase(AmbrelEasing::linear, t), t);
        // Ease-out runs ahead of linear time; ease-in-out is symmetric about the middle.
        EXPECT_GT(ambrelEase(AmbrelEasing::easeOut, t), t);
        EXPECT_NEAR(ambrelEase(AmbrelEasing::easeInOut, t) + ambrelEase(AmbrelEasing::easeInOut, 1 - t), 1, 1e-6);
    }
    for (auto easing : {AmbrelEasing::linear, AmbrelEasing::easeOut, AmbrelEasing::easeInOut}) {
        EXPECT_EQ(ambrelEase(easing, -0.5), 0);
        EXPECT_EQ(ambrelEase(easing, 0), 0);
        EXPECT_EQ(ambrelEase(easing, 1), 1);
        EXPECT_EQ(ambrelEase(easing, 3), 1);
        double previous = 0;
        for (int i = 1; i <= 100; ++i) {
            const double value = ambrelEase(easing, i / 100.0);
            EXPECT_GE(value, previous);
            previous = value;
        }
    }
}

TEST(AmbrelTransitionTest, MovesToItsTargetOverTheDuration) {
    AmbrelTransition level(0, kAmbrelSelectionSeconds, AmbrelEasing::easeOut);
    EXPECT_TRUE(level.isSettled(10));
    level.setTarget(1, 10);
    EXPECT_EQ(level.value(10), 0);
    EXPECT_FALSE(level.isSettled(10.07));
    EXPECT_NEAR(level.value(10.07), ambrelEase(AmbrelEasing::easeOut, 0.5), 1e-9);
    EXPECT_EQ(level.value(10.14), 1);
    EXPECT_TRUE(level.isSettled(10.14));
    EXPECT_EQ(level.value(50), 1);

    // The same target again restarts nothing.
    level.setTarget(1, 60);
    EXPECT_TRUE(level.isSettled(60));
    EXPECT_EQ(level.value(60), 1);
}

TEST(AmbrelTransitionTest, ARetargetStartsFromTheCurrentValue) {
    AmbrelTransition level(0, 0.14, AmbrelEasing::easeOut);
    level.setTarget(1, 0);
    const double midway = level.value(0.05);
    ASSERT_GT(midway, 0);
    ASSERT_LT(midway, 1);
    level.setTarget(0, 0.05);  // clicked away before the look was complete
    EXPECT_DOUBLE_EQ(level.value(0.05), midway);
    EXPECT_LT(level.value(0.1), midway);
    EXPECT_FALSE(level.isSettled(0.15));  // a whole duration from the retarget
    EXPECT_EQ(level.value(0.19), 0);

    level.setTarget(1, 1);
    level.reset(0);  // off screen: jumps, nothing left to animate
    EXPECT_TRUE(level.isSettled(1));
    EXPECT_EQ(level.value(1), 0);
}
