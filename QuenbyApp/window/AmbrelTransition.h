#pragma once

// The timing of the window's small animations (a sidebar row gaining its
// selected look, one page cross-fading into the next) as pure functions of
// time, so that widgets only draw the value they are given and tests run on a
// clock of their own. Times are seconds on any steady clock.

namespace quenby::app {

// The two timing curves the window uses, as cubic Béziers from (0,0) to (1,1):
// ease-out (0, 0, 0.58, 1) and ease-in-out (0.42, 0, 0.58, 1).
enum class AmbrelEasing { linear, easeOut, easeInOut };

// The eased progress for a linear progress `t`; `t` is clamped to 0...1.
double ambrelEase(AmbrelEasing easing, double t);

// A value that moves to a new target over a fixed duration. A new target set
// while moving starts from where the value is at that moment, so a quick
// second change never jumps. Not thread-safe; a plain value.
class AmbrelTransition {
public:
    AmbrelTransition(double value, double durationSeconds, AmbrelEasing easing)
        : from_(value), to_(value), duration_(durationSeconds), easing_(easing) {}

    // Starts moving toward `target` at time `now`; no change when it is the
    // target already.
    void setTarget(double target, double now);
    // Jumps to `value` without animating (a window that is not on screen).
    void reset(double value);
    double target() const { return to_; }
    double value(double now) const;
    // Whether the value has reached its target by `now`.
    bool isSettled(double now) const;

private:
    double from_;
    double to_;
    double start_ = 0;
    double duration_;
    AmbrelEasing easing_;
};

// Both of the window's animations last 0.14 s.
inline constexpr double kAmbrelSelectionSeconds = 0.14;

}  // namespace quenby::app
