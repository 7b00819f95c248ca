#include "AmbrelKit/panel/AmbrelFrameTicker.h"

namespace ambrel {

void AmbrelFrameTicker::keep(bool wanted, double every) {
    if (wanted && !next_) {
        next_ = main_.postAfter(
            every,
            [this] {
                next_.reset();
                frame_();
            },
            quenby::TimerClock::uptime);
    } else if (!wanted && next_) {
        main_.cancel(*next_);
        next_.reset();
    }
}

}  // namespace ambrel
