#include "QuenbyApp/window/kit/AmbrelAnimationClock.h"

#include <chrono>

namespace quenby::app::kit {

namespace {

std::function<double()>& replacement() {
    static std::function<double()> clock;
    return clock;
}

}  // namespace

double animationNow() {
    if (const auto& clock = replacement()) return clock();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void setAnimationClock(std::function<double()> clock) { replacement() = std::move(clock); }

}  // namespace quenby::app::kit
