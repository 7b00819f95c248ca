// The eased value the panel's small animations draw: its curve, its timing on
// the manual scheduler, reversals from where it stands and jumps.

#include <gtest/gtest.h>

#include "AmbrelKit/panel/AmbrelAnimatedValue.h"
#include "QuenbyCore/foundation/Clock.h"

using namespace ambrel;

TEST(AmbrelTween, WaitsForItsDelayThenEasesToTheTarget) {
    const AmbrelTween tween{10, 20, 100, 0.08, 0.2, AmbrelTimingCurve::linear()};
    const std::pair<double, double> cases[] = {
        {99, 10}, {100, 10}, {100.08, 10}, {100.18, 15}, {100.28, 20}, {200, 20},
    };
    for (const auto& [now, value] : cases) EXPECT_NEAR(tween.valueAt(now), value, 1e-9) << now;
    EXPECT_FALSE(tween.isFinished(100.2));
    EXPECT_TRUE(tween.isFinished(100.28));
    const AmbrelTween jump{0, 1, 5, 0, 0};
    EXPECT_EQ(jump.valueAt(5), 1);
}

TEST(AmbrelAnimatedValue, RunsOnTheSchedulerAndReversesFromWhereItStands) {
    quenby::ManualClock clock;
    quenby::ManualScheduler main(clock);
    int changes = 0;
    AmbrelAnimatedValue value(main, 0, [&] { ++changes; });
    value.animate(100, 0.2, AmbrelTimingCurve::linear());
    EXPECT_TRUE(value.isAnimating());
    main.advance(0.1);
    EXPECT_NEAR(value.value(), 50, 1);
    EXPECT_GT(changes, 3);  // a frame every 1/60 s

    // Back toward 0 from about 50, not from 100.
    value.animate(0, 0.2, AmbrelTimingCurve::linear());
    EXPECT_NEAR(value.value(), 50, 1);
    main.advance(0.1);
    EXPECT_NEAR(value.value(), 25, 1);
    main.advance(0.2);
    EXPECT_EQ(value.value(), 0);
    EXPECT_FALSE(value.isAnimating());
    EXPECT_EQ(main.pendingCount(), 0u);

    // No duration is a jump; the same target again changes nothing.
    changes = 0;
    value.animate(7, 0);
    EXPECT_EQ(value.value(), 7);
    EXPECT_FALSE(value.isAnimating());
    value.animate(7, 0.3);
    EXPECT_FALSE(value.isAnimating());
    EXPECT_EQ(changes, 1);
}
