#include "QuenbyPlatform/atspi/BusReconnectBackoff.h"

#include <algorithm>
#include <utility>

#include "QuenbyCore/foundation/Log.h"

namespace quenby::platform::atspi {

namespace {
const Logger& log() {
    static const Logger logger("accessibility");
    return logger;
}
}  // namespace

BusReconnectBackoff::BusReconnectBackoff(std::string what, Schedule schedule, std::function<void()> retry)
    : what_(std::move(what)), schedule_(std::move(schedule)), retry_(std::move(retry)) {}

void BusReconnectBackoff::failed(std::string_view reason) {
    if (!failing_) {
        failing_ = true;
        log().error("The " + what_ + " cannot be reached (" + std::string(reason) +
                    "); trying again at growing intervals of up to a minute");
    }
    if (scheduled_) return;
    scheduled_ = true;
    const auto wait = wait_;
    wait_ = std::min(wait_ * 2, kLongestWait);
    schedule_(wait, [this] {
        scheduled_ = false;
        retry_();
    });
}

void BusReconnectBackoff::succeeded() {
    wait_ = kFirstWait;
    if (!failing_) return;
    failing_ = false;
    log().notice("The " + what_ + " is reachable again");
}

}  // namespace quenby::platform::atspi
