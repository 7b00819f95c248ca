#include "QuenbyCore/platform/InputClickCounter.h"

#include <cmath>

namespace quenby {

int64_t InputClickCounter::press(int button, uint32_t milliseconds, ScreenPoint location) {
    // Unsigned difference: correct across the wrap of the server's clock; an
    // earlier time shows up as a huge gap and starts over.
    const uint32_t elapsed = milliseconds - lastMilliseconds_;
    const bool continues = count_ > 0 && button == button_ && elapsed <= interval_ &&
                           std::abs(location.x - lastLocation_.x) <= distance_ &&
                           std::abs(location.y - lastLocation_.y) <= distance_;
    count_ = continues ? count_ + 1 : 1;
    button_ = button;
    lastMilliseconds_ = milliseconds;
    lastLocation_ = location;
    return count_;
}

}  // namespace quenby
