#pragma once

// A small keyframe and timing engine for the panel's drawn animations: a
// group of keyframe tracks is evaluated at a time (seconds on the panel's
// scheduler clock) and the view draws the values with QPainter. Nothing here
// ticks; the view asks `isAnimating` to decide whether its frame timer runs.
// Plain values, main thread only.

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ambrel {

// A cubic Bézier timing curve from (0, 0) to (1, 1) through two control points.
struct AmbrelTimingCurve {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;

    static constexpr AmbrelTimingCurve linear() { return {0, 0, 1, 1}; }
    static constexpr AmbrelTimingCurve easeIn() { return {0.42, 0, 1, 1}; }
    static constexpr AmbrelTimingCurve easeOut() { return {0, 0, 0.58, 1}; }
    static constexpr AmbrelTimingCurve easeInEaseOut() { return {0.42, 0, 0.58, 1}; }

    // The eased progress for linear progress `t`, clamped to 0...1.
    double at(double t) const;

    friend bool operator==(const AmbrelTimingCurve&, const AmbrelTimingCurve&) = default;
};

// 1 − (1 − t)³ with t clamped to 0...1: the panel's frame changes.
double easeOutCubic(double t);

enum class AmbrelKeyframeCalculation { linear, cubic };

// One animated property. Each value has the same number of components (a
// scale has one, a position two, a transform scale x, scale y and rotation).
struct AmbrelKeyframeTrack {
    using Value = std::vector<double>;

    std::string property;
    std::vector<Value> values;
    std::vector<double> keyTimes;  // ascending in 0...1; empty: evenly spaced
    AmbrelKeyframeCalculation calculation = AmbrelKeyframeCalculation::linear;

    // The value at progress `p` (0...1). Linear interpolates between key
    // values; cubic is a Catmull–Rom spline through them (flat at both ends).
    Value valueAt(double p) const;
};

enum class AmbrelFillMode { removed, backwards, forwards, both };

// Tracks sharing one duration, begin time, repeat and timing.
struct AmbrelAnimationGroup {
    static constexpr double repeatForever = std::numeric_limits<double>::infinity();

    std::vector<AmbrelKeyframeTrack> tracks;
    double beginTime = 0;  // absolute seconds: when the first iteration starts
    double duration = 1;
    double repeatCount = 1;
    AmbrelTimingCurve timing = AmbrelTimingCurve::linear();
    AmbrelFillMode fill = AmbrelFillMode::removed;
    bool removedOnCompletion = true;

    double endTime() const { return beginTime + duration * repeatCount; }
    // Whether the group contributes values at `now`: inside its active time,
    // or before it with a backwards fill, or after it with a forwards fill
    // when it is kept.
    bool contributes(double now) const;
    // The value of `property` at `now`, when the group animates it and contributes.
    std::optional<AmbrelKeyframeTrack::Value> value(const std::string& property, double now) const;
};

// The animations of one drawn layer, by key: adding under a key replaces the
// group there (the later one wins for a property both animate).
class AmbrelAnimationSet {
public:
    void add(const std::string& key, AmbrelAnimationGroup group);
    void remove(const std::string& key);
    void removeAll() { groups_.clear(); }
    bool has(const std::string& key) const;
    bool empty() const { return groups_.empty(); }

    // Drops groups that completed and are removed on completion.
    void prune(double now);
    // A group runs or waits for its begin time at `now`.
    bool isAnimating(double now) const;
    // The value of `property` from the latest group that animates it, else none.
    std::optional<AmbrelKeyframeTrack::Value> value(const std::string& property, double now) const;
    // The first component of `property`, else `model`.
    double scalar(const std::string& property, double now, double model) const;

private:
    std::vector<std::pair<std::string, AmbrelAnimationGroup>> groups_;
};

}  // namespace ambrel
