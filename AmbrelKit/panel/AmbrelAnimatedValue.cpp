#include "AmbrelKit/panel/AmbrelAnimatedValue.h"

#include <algorithm>

namespace ambrel {

double AmbrelTween::valueAt(double now) const {
    const double begin = start + delay;
    if (now >= begin + duration) return to;
    if (now <= begin) return from;
    const double eased = timing.at((now - begin) / duration);
    return from + (to - from) * eased;
}

AmbrelAnimatedValue::AmbrelAnimatedValue(quenby::Scheduler& main, double initial, std::function<void()> changed)
    : main_(main), changed_(std::move(changed)), ticker_(main, [this] { frame(); }) {
    tween_.from = tween_.to = initial;
}

// Wall time, as the field mark reads it: the manual scheduler moves it frame by frame.
double AmbrelAnimatedValue::now() const { return main_.clock().now().unixSeconds(); }

double AmbrelAnimatedValue::value() const { return tween_.valueAt(now()); }

void AmbrelAnimatedValue::animate(double target, double duration, AmbrelTimingCurve timing, double delay) {
    if (target == tween_.to && (isAnimating() || value() == target)) return;
    if (duration <= 0 && delay <= 0) {
        set(target);
        return;
    }
    const double current = value();
    tween_ = AmbrelTween{current, target, now(), std::max(0.0, delay), std::max(0.0, duration), timing};
    ticker_.keep(true);
    if (changed_) changed_();
}

void AmbrelAnimatedValue::set(double value) {
    ticker_.keep(false);
    tween_ = AmbrelTween{value, value, now(), 0, 0, tween_.timing};
    if (changed_) changed_();
}

void AmbrelAnimatedValue::frame() {
    // The ticker fires once per keep(true); ask again while the move lasts.
    if (!tween_.isFinished(now())) ticker_.keep(true);
    if (changed_) changed_();
}

}  // namespace ambrel
