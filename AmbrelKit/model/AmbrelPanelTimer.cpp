#include "AmbrelKit/model/AmbrelPanelTimer.h"

#include <algorithm>

namespace ambrel {

void AmbrelPanelTimer::arm(double seconds, std::function<void()> action) {
    cancel();
    const uint64_t armed = *generation_;
    std::weak_ptr<uint64_t> generation = generation_;
    task_ = scheduler_.postAfter(
        std::max(0.0, seconds),
        [this, generation, armed, action = std::move(action)] {
            auto current = generation.lock();
            if (!current || *current != armed) return;
            task_.reset();
            ++*current;
            action();
        },
        quenby::TimerClock::wall);
}

void AmbrelPanelTimer::cancel() {
    ++*generation_;
    if (task_) scheduler_.cancel(*task_);
    task_.reset();
}

}  // namespace ambrel
