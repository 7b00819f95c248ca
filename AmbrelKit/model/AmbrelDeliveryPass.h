#pragma once

// The decisions of the delivery slot's wait: on each pass, whether the
// waiting card is delivered now, waits (and when the next pass runs), goes
// back to the queue or is dropped; and, once the slot is free, whether the
// next queued card is promoted. Plain logic over what the model hands it;
// the model applies the decision. Main thread only.

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "AmbrelKit/model/AmbrelPanelState.h"

namespace ambrel {

struct AmbrelDeliveryPass {
    using Surface = AmbrelPanelState::Surface;

    // Seconds until the next pass.
    static constexpr double radarRecheckInterval = 1;
    static constexpr double waitReasonRecheckInterval = 2;

    // What a pass looks at. The functions are asked only when the decision
    // gets to them, in this order.
    struct Input {
        bool ownsSlot = false;  // the wait still owns the slot
        bool allowsContentWork = false;
        bool recommendationsEnabled = false;
        bool isReturnKind = false;
        Surface surface = Surface::capsule;
        std::function<bool()> isReturnReady;
        // Why the card may no longer be shown (`recheck`: the full eligibility check).
        std::function<std::optional<std::string>(bool recheck)> invalidation;
        // Why a proactive card waits for a better moment; none when it need not.
        std::function<std::optional<std::string>()> waitReason;
    };

    enum class Action {
        stop,             // the wait ends quietly
        suppress,         // traced as suppressed with `reason`, then the wait ends
        queueForDesktop,  // the wait ends and the card is queued until the desktop is ready
        invalidate,       // recorded as invalidated with `reason`, then the wait ends
        requeue,          // back to the queue behind the visible card
        recheck,          // another pass after `after`
        wait,             // another pass after `after`; `tracesWait` when `reason` is new to this wait
        deliver,          // shown now, with `reason` as the presentation reason
    };

    struct Decision {
        Action action = Action::stop;
        std::string reason;
        double after = 0;
        bool tracesWait = false;

        bool operator==(const Decision&) const = default;
    };

    // One pass. `tracedWaitReasons` is the wait's own record of the wait
    // reasons it traced; each is traced once per wait.
    static Decision decide(const Input& input, std::set<std::string>& tracedWaitReasons);

    // Whether giving up the slot promotes the next queued card: not while a
    // card is on screen (its retreat does).
    static bool promotesAfterRelease(Surface surface);
    // Whether the queue's next card may take the free slot now.
    // `frontIsReturnKind`: none when the queue is empty.
    static bool mayPromote(Surface surface, bool slotOccupied, std::optional<bool> frontIsReturnKind,
                           const std::function<bool()>& isReturnReady);
};

}  // namespace ambrel
