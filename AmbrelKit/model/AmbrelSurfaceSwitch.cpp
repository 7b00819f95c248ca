#include "AmbrelKit/model/AmbrelSurfaceSwitch.h"

namespace ambrel {

bool AmbrelSurfaceSwitch::leave(Surface from, Surface to, quenby::Timestamp now) {
    if (to == Surface::capsule) lastExitAt = now;
    if (from != Surface::returnBriefing) return false;
    pendingReturnPresentation.reset();
    returnBriefingIsVisible = false;
    returnBriefingDwell = quenby::ReturnBriefingDwellClock{};
    return true;
}

void AmbrelSurfaceSwitch::clearPointer() {
    hoveredReturnBriefingID.reset();
    isReturnBriefingListHovering = false;
    isReturnBriefingFocusHovering = false;
    isSuggestionHovering = false;
    isSuggestionContextOpen = false;
}

}  // namespace ambrel
