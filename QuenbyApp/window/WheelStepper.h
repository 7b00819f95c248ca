#pragma once

// Turns scroll events into single steps of a tick slider: small trackpad
// swipes add up to 12 points before they move one tick, each notch of a
// mouse wheel moves one, inertial scrolling after the fingers lifted moves
// nothing, and at most one tick is taken per event. A pause of more than
// 0.25 s, a change of direction or the start of a new gesture starts the
// count again. Plain data; one per slider.

namespace quenby::app {

enum class WheelPhase { none, begin, update, end, momentum };

struct WheelInput {
    // Precise deltas in points (trackpads); zero when the device gives none.
    double pixelX = 0;
    double pixelY = 0;
    // Wheel deltas in eighths of a degree: 120 per notch.
    double angleX = 0;
    double angleY = 0;
    WheelPhase phase = WheelPhase::none;
    double timestamp = 0;  // seconds
};

class WheelStepper {
public:
    static constexpr double kPixelThreshold = 12;
    static constexpr double kLineThreshold = 1;
    static constexpr double kPauseSeconds = 0.25;

    // +1, -1 or 0 ticks for one event.
    int step(const WheelInput& event);

    double accumulatedDelta() const { return accumulatedDelta_; }
    double lastScrollAt() const { return lastScrollAt_; }

private:
    double accumulatedDelta_ = 0;
    double lastScrollAt_ = 0;
};

}  // namespace quenby::app
