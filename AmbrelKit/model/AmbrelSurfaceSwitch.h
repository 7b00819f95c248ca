#pragma once

// What the panel's surfaces keep between switches: the revision each switch
// bumps, when the panel last went back to the capsule, where the pointer is
// over the card and the briefing, and the briefing's visibility and dwell;
// with the rules of a switch. The model drives the timers and the receipts
// around it. Private to the panel's model; main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelState.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/delivery/ReturnBriefingDwellClock.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace ambrel {

struct AmbrelSurfaceSwitch {
    using Surface = AmbrelPanelState::Surface;

    // A briefing waiting for the desktop before it shows.
    struct PendingReturnPresentation {
        std::vector<quenby::AmbrelSuggestion> cards;
        std::string source;
    };

    uint64_t revision = 0;
    std::optional<quenby::Timestamp> lastExitAt;  // the last return to the capsule
    bool currentSuggestionIsProactive = false;
    bool isSuggestionHovering = false;
    bool isSuggestionContextOpen = false;
    std::optional<quenby::Uuid> hoveredReturnBriefingID;
    bool isReturnBriefingListHovering = false;
    bool isReturnBriefingFocusHovering = false;
    quenby::ReturnBriefingDwellClock returnBriefingDwell;
    bool returnBriefingIsVisible = false;
    std::optional<PendingReturnPresentation> pendingReturnPresentation;

    // Records a switch from `from` to another surface `to` at `now` (the
    // revision is bumped by the caller first): a return to the capsule is
    // the exit time, and leaving a briefing forgets its pending
    // presentation, visibility and dwell. Whether it left a briefing.
    bool leave(Surface from, Surface to, quenby::Timestamp now);
    // The pointer is over nothing and no card's context is open (a collapse).
    void clearPointer();
};

}  // namespace ambrel
