#include "QuenbyApp/window/AmbrelTransition.h"

#include <algorithm>
#include <cmath>

namespace quenby::app {

namespace {

// One coordinate of a cubic Bézier from 0 to 1 with control values a and b.
double bezier(double a, double b, double s) {
    const double r = 1 - s;
    return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
}

double bezierSlope(double a, double b, double s) {
    const double r = 1 - s;
    return 3 * r * r * a + 6 * r * s * (b - a) + 3 * s * s * (1 - b);
}

// The curve's y at x = t: find the parameter s whose x is t, then take its y.
double cubicEase(double x1, double y1, double x2, double y2, double t) {
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(x1, x2, s) - t;
        if (std::fabs(error) < 1e-7) return bezier(y1, y2, s);
        const double slope = bezierSlope(x1, x2, s);
        if (std::fabs(slope) < 1e-6) break;
        s -= error / slope;
    }
    // Newton's step can stall where the curve is flat; x is monotonic, so halving always finds it.
    double low = 0, high = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(x1, x2, s);
        if (std::fabs(x - t) < 1e-9) break;
        (x < t ? low : high) = s;
        s = (low + high) / 2;
    }
    return bezier(y1, y2, s);
}

}  // namespace

double ambrelEase(AmbrelEasing easing, double t) {
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0 || t == 1) return t;
    switch (easing) {
        case AmbrelEasing::linear: return t;
        case AmbrelEasing::easeOut: return cubicEase(0, 0, 0.58, 1, t);
        case AmbrelEasing::easeInOut: return cubicEase(0.42, 0, 0.58, 1, t);
    }
    return t;
}

void AmbrelTransition::setTarget(double target, double now) {
    if (target == to_) return;
    from_ = value(now);
    to_ = target;
    start_ = now;
}

void AmbrelTransition::reset(double value) {
    from_ = value;
    to_ = value;
}

double AmbrelTransition::value(double now) const {
    if (from_ == to_ || duration_ <= 0) return to_;
    const double progress = (now - start_) / duration_;
    if (progress >= 1) return to_;
    return from_ + (to_ - from_) * ambrelEase(easing_, progress);
}

bool AmbrelTransition::isSettled(double now) const {
    return from_ == to_ || duration_ <= 0 || now - start_ >= duration_;
}

}  // namespace quenby::app
