#pragma once

// The time the window's animations read, in seconds on a steady clock. Tests
// replace it to draw an animation at a chosen moment. Main thread only.

#include <functional>

namespace quenby::app::kit {

double animationNow();
// Replaces the clock; an empty function restores the steady clock.
void setAnimationClock(std::function<double()> clock);

}  // namespace quenby::app::kit
