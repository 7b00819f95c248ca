// The panel's frame changes: rectangle interpolation, the eased frame
// animation on virtual time, and what a stopped animation reports.

#include <gtest/gtest.h>

#include <vector>

#include "AmbrelKit/window/AmbrelPanelMotion.h"
#include "QuenbyCore/foundation/Clock.h"

using namespace ambrel;

TEST(PanelMotion, InterpolationIsUnclampedPerEdge) {
    const QRectF from(100, 200, 190, 58), to(80, 120, 556, 400);
    EXPECT_EQ(AmbrelPanelMotion::interpolate(from, to, 0), from);
    EXPECT_EQ(AmbrelPanelMotion::interpolate(from, to, 1), to);
    EXPECT_EQ(AmbrelPanelMotion::interpolate(from, to, 0.5), QRectF(90, 160, 373, 229));
    EXPECT_EQ(AmbrelPanelMotion::interpolate(from, to, 1.5), QRectF(70, 80, 739, 571));  // beyond the target
}

TEST(PanelMotion, FrameAnimationStepsEasedProgressThenCompletesOnce) {
    quenby::ManualClock clock;
    quenby::ManualScheduler main(clock);
    std::vector<double> steps;
    int completions = 0;
    AmbrelPanelFrameAnimation animation(main, 0.4, 10, [&](double p) { steps.push_back(p); }, [&] { ++completions; });
    animation.start();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_DOUBLE_EQ(steps[0], 0);
    main.advance(0.2);
    // Half-way in time is 0.875 of the way in space.
    EXPECT_NEAR(steps.back(), 0.875, 1e-6);
    main.advance(0.3);
    EXPECT_DOUBLE_EQ(steps.back(), 1);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(animation.isRunning());
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_GE(steps[i], steps[i - 1]);
    main.advance(1);
    EXPECT_EQ(completions, 1);
}

TEST(PanelMotion, AStoppedAnimationReportsNothing) {
    quenby::ManualClock clock;
    quenby::ManualScheduler main(clock);
    int stepsAfterStop = 0, completions = 0;
    bool stopped = false;
    AmbrelPanelFrameAnimation animation(main, 0.3, 60, [&](double) { stepsAfterStop += stopped; }, [&] { ++completions; });
    animation.start();
    main.advance(0.1);
    animation.stop();
    stopped = true;
    main.advance(1);
    EXPECT_EQ(stepsAfterStop, 0);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(main.pendingCount(), 0u);
}

TEST(PanelMotion, PresentationAnnouncesOnlyChanges) {
    AmbrelPanelPresentation presentation;
    int changes = 0;
    QObject::connect(&presentation, &AmbrelPanelPresentation::changed, [&] { ++changes; });
    AmbrelPanelPresentation::CapsuleTransition morph{AmbrelPanelState::Surface::workRadar, QSizeF(556, 420), 0.25};
    presentation.setCapsuleTransition(morph);
    presentation.setCapsuleTransition(morph);
    presentation.setCapsuleTransition(std::nullopt);
    EXPECT_EQ(changes, 2);
}
