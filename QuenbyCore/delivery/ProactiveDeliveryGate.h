#pragma once

// May this suggestion card be delivered now without the user having asked
// for it? Runs every delivery test in a fixed order and answers the reason of
// the first that fails (a lower snake-case word written into traces and
// records, never shown), or none when the card may be shown.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/activework/model/ConnectorContextAuthorization.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

class WorkSessionMonitor;

// The runtime switch as the gate reads it.
struct DeliveryRuntimeState {
    bool isEnabled = false;
    bool allowsAutomaticWork = false;
    std::optional<std::string> authorizedAgentID;  // the agent that may receive observed content
};

// What the gate reads of the panel's model at the moment of the question;
// made for one call, it refers to the model's state without copying it.
struct ProactiveDeliveryContext {
    DeliveryRuntimeState runtime;
    // The suggestion of the current snapshot, if any.
    const std::optional<AmbrelSuggestion>& currentSuggestion;
    const std::vector<ActiveWorkItem>& workItems;
    const WorkSessionMonitor* sessionMonitor = nullptr;  // none: no activity known
    std::optional<Timestamp> lastPresentedAt;
    // When a panel surface other than the capsule last fell back to it.
    std::optional<Timestamp> lastSurfaceExitAt;
    // Whether a connector authorisation is still current at a date; it reads
    // the connector's state. Absent: no authorisation is current.
    std::function<bool(const ConnectorContextAuthorization&, Timestamp)> connectorContextIsCurrent;
};

struct ProactiveDeliveryGate {
    static constexpr double attentionBudget = 1800;

    // "workday_start" and "long_resume": shown after an absence, not proactively.
    static bool isReturnKind(AmbrelSuggestionKind kind);

    // The reason of the first failing test, in this order: the connector
    // context (only for a card that carries one), the runtime switch,
    // automatic work, an authorised agent; return kinds pass here; then the
    // card's permit, the session monitor and its desktop context, the
    // attention budget and the single-reminder timing. Main thread (it reads
    // the monitor); the connector check may read a file.
    static std::optional<std::string> denial(const AmbrelSuggestion& card, Timestamp now,
                                             const ProactiveDeliveryContext& context);
};

}  // namespace quenby
