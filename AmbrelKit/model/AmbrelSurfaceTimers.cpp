#include "AmbrelKit/model/AmbrelSurfaceTimers.h"

namespace ambrel {

AmbrelSurfaceTimers::AmbrelSurfaceTimers(quenby::Scheduler& main)
    : suggestionRetreat(main),
      greetingTransition(main),
      greetingHoverAdvance(main),
      briefingPreview(main),
      briefingDismiss(main),
      dragTap_(main) {}

void AmbrelSurfaceTimers::cancelAll() {
    suggestionRetreat.cancel();
    greetingTransition.cancel();
    greetingHoverAdvance.cancel();
    briefingPreview.cancel();
    briefingDismiss.cancel();
}

void AmbrelSurfaceTimers::dragMoved() {
    suppressesTap_ = true;
}

void AmbrelSurfaceTimers::dragEnded(double suppression) {
    dragTap_.arm(suppression, [this] { suppressesTap_ = false; });
}

}  // namespace ambrel
