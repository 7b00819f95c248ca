// The panel's keyframe engine: timing curves, linear and cubic tracks, and
// groups with a begin delay, repeat, fill and keyed replacement.

#include <gtest/gtest.h>

#include <cmath>

#include "AmbrelKit/panel/AmbrelKeyframes.h"

using namespace ambrel;

namespace {

AmbrelKeyframeTrack track(const char* property, std::vector<double> values, std::vector<double> keyTimes,
                          AmbrelKeyframeCalculation calculation = AmbrelKeyframeCalculation::linear) {
    AmbrelKeyframeTrack t{property, {}, std::move(keyTimes), calculation};
    for (double v : values) t.values.push_back({v});
    return t;
}

AmbrelAnimationGroup group(std::vector<AmbrelKeyframeTrack> tracks, double begin, double duration) {
    AmbrelAnimationGroup g;
    g.tracks = std::move(tracks);
    g.beginTime = begin;
    g.duration = duration;
    return g;
}

}  // namespace

TEST(Keyframes, TimingCurvesEaseAsNamed) {
    EXPECT_DOUBLE_EQ(easeOutCubic(0.5), 0.875);
    EXPECT_DOUBLE_EQ(easeOutCubic(-1), 0);
    EXPECT_DOUBLE_EQ(easeOutCubic(2), 1);
    struct Case {
        const char* name;
        AmbrelTimingCurve curve;
        double at25, at50;
    };
    // Reference values of the standard cubic-Bézier curves.
    const Case cases[] = {
        {"linear", AmbrelTimingCurve::linear(), 0.25, 0.5},
        {"ease in", AmbrelTimingCurve::easeIn(), 0.0935, 0.3154},
        {"ease out", AmbrelTimingCurve::easeOut(), 0.3781, 0.6846},
        {"ease in-out", AmbrelTimingCurve::easeInEaseOut(), 0.1291, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.curve.at(0), 0);
        EXPECT_DOUBLE_EQ(c.curve.at(1), 1);
        EXPECT_NEAR(c.curve.at(0.25), c.at25, 2e-3);
        EXPECT_NEAR(c.curve.at(0.5), c.at50, 2e-3);
        // Mirrored through the centre, the curve reads the other way round.
        const AmbrelTimingCurve mirrored{1 - c.curve.x2, 1 - c.curve.y2, 1 - c.curve.x1, 1 - c.curve.y1};
        EXPECT_NEAR(c.curve.at(0.75), 1 - mirrored.at(0.25), 1e-6);
    }
}

TEST(Keyframes, TracksPassThroughTheirKeyValues) {
    const std::vector<double> values{1, 0.91, 1.16, 0.98, 1};
    const std::vector<double> times{0, 0.24, 0.58, 0.82, 1};
    for (auto calculation : {AmbrelKeyframeCalculation::linear, AmbrelKeyframeCalculation::cubic}) {
        const auto t = track("transform.scale", values, times, calculation);
        for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(t.valueAt(times[i])[0], values[i], 1e-9) << i;
    }
    // Linear halves a segment; cubic bends with the neighbours but stays smooth.
    const auto linear = track("opacity", {0, 1, 0}, {0, 0.5, 1});
    EXPECT_DOUBLE_EQ(linear.valueAt(0.25)[0], 0.5);
    const auto cubic = track("opacity", {0, 1, 0}, {0, 0.5, 1}, AmbrelKeyframeCalculation::cubic);
    EXPECT_NEAR(cubic.valueAt(0.25)[0], 0.5, 1e-9);  // flat ends, flat peak: symmetric
    EXPECT_GT(cubic.valueAt(0.45)[0], linear.valueAt(0.45)[0]);
    // Evenly spaced without key times; several components interpolate together.
    AmbrelKeyframeTrack position{"position", {{0, 10}, {10, 30}}, {}, AmbrelKeyframeCalculation::linear};
    EXPECT_EQ(position.valueAt(0.5), (AmbrelKeyframeTrack::Value{5, 20}));
}

TEST(Keyframes, BeginDelayFillsBackwardsOnlyWhenAsked) {
    auto g = group({track("opacity", {0.2, 1}, {0, 1})}, 10, 2);
    EXPECT_FALSE(g.value("opacity", 9).has_value());  // waiting, no fill: the model value shows
    g.fill = AmbrelFillMode::backwards;
    ASSERT_TRUE(g.value("opacity", 9).has_value());
    EXPECT_DOUBLE_EQ((*g.value("opacity", 9))[0], 0.2);
    EXPECT_DOUBLE_EQ((*g.value("opacity", 11))[0], 0.6);
    EXPECT_FALSE(g.value("opacity", 12).has_value());  // removed once done
    EXPECT_FALSE(g.value("transform", 11).has_value());
}

TEST(Keyframes, RepeatRestartsEachIterationAndForwardsFillHoldsTheEnd) {
    auto g = group({track("x", {0, 1}, {0, 1})}, 0, 2);
    g.repeatCount = 2;
    EXPECT_DOUBLE_EQ((*g.value("x", 0.5))[0], 0.25);
    EXPECT_DOUBLE_EQ((*g.value("x", 2.5))[0], 0.25);
    EXPECT_FALSE(g.value("x", 4).has_value());

    g.repeatCount = 1.5;
    g.removedOnCompletion = false;
    g.fill = AmbrelFillMode::forwards;
    EXPECT_DOUBLE_EQ((*g.value("x", 10))[0], 0.5);  // stopped half-way through the second iteration

    g.repeatCount = AmbrelAnimationGroup::repeatForever;
    EXPECT_DOUBLE_EQ((*g.value("x", 1000.5))[0], 0.25);
}

TEST(Keyframes, KeyedReplacementAndTheLatestGroupWins) {
    AmbrelAnimationSet set;
    set.add("pulse", group({track("opacity", {0.1, 0.1}, {0, 1})}, 0, 1));
    set.add("ripple", group({track("opacity", {0.7, 0.7}, {0, 1}), track("scale", {2, 2}, {0, 1})}, 0, 5));
    EXPECT_DOUBLE_EQ(set.scalar("opacity", 0.5, 1), 0.7);  // the later group animates it too
    set.add("pulse", group({track("opacity", {0.3, 0.3}, {0, 1})}, 0, 1));  // replaces and becomes the latest
    EXPECT_DOUBLE_EQ(set.scalar("opacity", 0.5, 1), 0.3);
    EXPECT_DOUBLE_EQ(set.scalar("scale", 0.5, 1), 2);
    set.remove("pulse");
    EXPECT_DOUBLE_EQ(set.scalar("opacity", 0.5, 1), 0.7);

    EXPECT_TRUE(set.isAnimating(4.9));
    EXPECT_FALSE(set.isAnimating(5));
    set.prune(5);
    EXPECT_TRUE(set.empty());
    EXPECT_DOUBLE_EQ(set.scalar("opacity", 5, 1), 1);  // back to the model value
}
