#include "QuenbyApp/window/WheelStepper.h"

#include <cmath>

namespace quenby::app {

int WheelStepper::step(const WheelInput& event) {
    if (event.phase == WheelPhase::momentum) return 0;
    const bool precise = event.pixelX != 0 || event.pixelY != 0;
    const double x = precise ? event.pixelX : event.angleX / 120.0;
    const double y = precise ? event.pixelY : event.angleY / 120.0;
    const double delta = std::abs(x) > std::abs(y) ? x : y;
    if (delta == 0 || !std::isfinite(delta)) return 0;

    if (event.phase == WheelPhase::begin) {
        accumulatedDelta_ = 0;
    } else if (event.timestamp - lastScrollAt_ > kPauseSeconds || delta * accumulatedDelta_ < 0) {
        accumulatedDelta_ = 0;
    }
    lastScrollAt_ = event.timestamp;
    accumulatedDelta_ += delta;

    const double threshold = precise ? kPixelThreshold : kLineThreshold;
    if (std::abs(accumulatedDelta_) < threshold) return 0;
    const int ticks = accumulatedDelta_ > 0 ? 1 : -1;
    accumulatedDelta_ = 0;
    return ticks;
}

}  // namespace quenby::app
