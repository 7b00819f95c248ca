#pragma once

// One drawn property that eases toward its target: an opacity, a scale, an
// offset or a width. Time is the main scheduler's clock, and the frames run
// on its frame ticker, so a test drives the motion with a manual scheduler.
// A new target starts from the value shown at that moment, so a reversal
// midway never jumps. Main thread only.

#include <functional>

#include "AmbrelKit/panel/AmbrelFrameTicker.h"
#include "AmbrelKit/panel/AmbrelKeyframes.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

// A move from `from` to `to` that begins `delay` seconds after `start` and
// lasts `duration` seconds. Plain value.
struct AmbrelTween {
    double from = 0;
    double to = 0;
    double start = 0;
    double delay = 0;
    double duration = 0;
    AmbrelTimingCurve timing = AmbrelTimingCurve::easeInEaseOut();

    double valueAt(double now) const;
    bool isFinished(double now) const { return now >= start + delay + duration; }
};

class AmbrelAnimatedValue {
public:
    // `changed` runs after every frame and jump (a repaint, a relayout).
    AmbrelAnimatedValue(quenby::Scheduler& main, double initial, std::function<void()> changed = {});

    // Eases to `target`; a zero duration (or reduced motion) jumps there.
    // The same target again leaves a running move alone.
    void animate(double target, double duration, AmbrelTimingCurve timing = AmbrelTimingCurve::easeInEaseOut(),
                 double delay = 0);
    // Jumps to `value` and stops any move.
    void set(double value);

    double value() const;
    double target() const { return tween_.to; }
    bool isAnimating() const { return ticker_.isTicking(); }

private:
    double now() const;
    void frame();

    quenby::Scheduler& main_;
    std::function<void()> changed_;
    AmbrelTween tween_;
    AmbrelFrameTicker ticker_;
};

}  // namespace ambrel
