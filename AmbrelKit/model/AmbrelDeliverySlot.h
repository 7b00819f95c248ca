#pragma once

// The delivery slot: the one card waiting for its moment, and the wait that
// owns it. Each wait gets a token; a wait whose token no longer owns the
// slot stops at its next pass. Passes run on the main scheduler, one pending
// at a time. Private to the panel's model; main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "AmbrelKit/model/AmbrelPanelTimer.h"
#include "AmbrelKit/model/AmbrelPendingRecommendation.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace ambrel {

// One wait of the slot's owner.
struct AmbrelDeliveryWait {
    quenby::Uuid token;
    AmbrelPendingRecommendation entry;
    bool showsGreeting = false;
    std::set<std::string> tracedWaitReasons;  // each wait reason is traced once per wait
};

class AmbrelDeliverySlot {
public:
    using Pass = std::function<void(const std::shared_ptr<AmbrelDeliveryWait>&)>;

    // `pass` runs each of a wait's passes.
    AmbrelDeliverySlot(quenby::Scheduler& main, Pass pass);
    AmbrelDeliverySlot(const AmbrelDeliverySlot&) = delete;
    AmbrelDeliverySlot& operator=(const AmbrelDeliverySlot&) = delete;

    // Gives the slot to `entry` under a new wait (an earlier wait loses it);
    // its first pass is asked for with `wake`.
    std::shared_ptr<AmbrelDeliveryWait> occupy(AmbrelPendingRecommendation entry, bool showsGreeting);
    // Runs the wait's next pass after `seconds`, replacing a pending one.
    void wake(const std::shared_ptr<AmbrelDeliveryWait>& wait, double seconds);
    bool isOwnedBy(const quenby::Uuid& token) const { return token_ == token; }
    bool isOccupied() const { return token_.has_value(); }
    const std::optional<AmbrelPendingRecommendation>& entry() const { return entry_; }
    // Empties the slot; the pending pass is dropped.
    void release();
    // Empties the slot and hands back its entry.
    std::optional<AmbrelPendingRecommendation> take();

private:
    Pass pass_;
    std::optional<AmbrelPendingRecommendation> entry_;
    std::optional<quenby::Uuid> token_;
    AmbrelPanelTimer passTimer_;
};

}  // namespace ambrel
