#pragma once

#include <cstdint>

#include "QuenbyCore/platform/Accessibility.h"

namespace quenby {

// Counts multi-clicks the way desktops do: a press of the same button within
// `interval` seconds of the previous press and within `distance` points of it
// continues the click; anything else starts over at 1. Times are the display
// server's event times in milliseconds, a 32-bit count that wraps around.
// Not thread-safe: owned by the monitor's thread.
class InputClickCounter {
public:
    // The usual desktop defaults (GTK and Qt): 400 ms, 5 pixels.
    static constexpr uint32_t kDefaultIntervalMilliseconds = 400;
    static constexpr double kDefaultDistance = 5.0;

    explicit InputClickCounter(uint32_t intervalMilliseconds = kDefaultIntervalMilliseconds,
                               double distance = kDefaultDistance)
        : interval_(intervalMilliseconds), distance_(distance) {}

    // Records a press of `button` at server time `milliseconds` and `location`;
    // returns its click count (>= 1).
    int64_t press(int button, uint32_t milliseconds, ScreenPoint location);
    // The click count of the latest press of `button` (0 when the latest press was another button or none).
    int64_t current(int button) const { return button == button_ ? count_ : 0; }
    // Forgets the running click, so the next press counts 1.
    void reset() { count_ = 0; button_ = 0; }

private:
    uint32_t interval_;
    double distance_;
    int button_ = 0;
    int64_t count_ = 0;
    uint32_t lastMilliseconds_ = 0;
    ScreenPoint lastLocation_;
};

}  // namespace quenby
