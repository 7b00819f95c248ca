#include "AmbrelKit/model/AmbrelDeliverySlot.h"

#include <utility>

namespace ambrel {

AmbrelDeliverySlot::AmbrelDeliverySlot(quenby::Scheduler& main, Pass pass) : pass_(std::move(pass)), passTimer_(main) {}

std::shared_ptr<AmbrelDeliveryWait> AmbrelDeliverySlot::occupy(AmbrelPendingRecommendation entry, bool showsGreeting) {
    passTimer_.cancel();
    auto wait =
        std::make_shared<AmbrelDeliveryWait>(AmbrelDeliveryWait{quenby::Uuid::random(), entry, showsGreeting, {}});
    token_ = wait->token;
    entry_ = std::move(entry);
    return wait;
}

void AmbrelDeliverySlot::wake(const std::shared_ptr<AmbrelDeliveryWait>& wait, double seconds) {
    passTimer_.arm(seconds, [this, wait] { pass_(wait); });
}

void AmbrelDeliverySlot::release() {
    token_.reset();
    entry_.reset();
    passTimer_.cancel();
}

std::optional<AmbrelPendingRecommendation> AmbrelDeliverySlot::take() {
    std::optional<AmbrelPendingRecommendation> taken = std::move(entry_);
    release();
    return taken;
}

}  // namespace ambrel
