#include "AmbrelKit/panel/AmbrelWindowDrag.h"

#include <cmath>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/panel/CapsuleWorkReceiptController.h"

namespace ambrel {

void AmbrelWindowDrag::move(QPointF global) {
    if (!pressedAt_) return;
    const QPointF t = global - *pressedAt_;
    const double distance = std::abs(t.x()) + std::abs(t.y());
    if (!dragging_ && std::hypot(t.x(), t.y()) < minimumDistance) return;
    dragging_ = true;
    if (distance < movementThreshold) return;
    // A drag stops any capsule receipt that is playing.
    if (receipts_ && receipts_->presentationAvailable()) receipts_->setPresentationAvailable(false);
    actions_.dragWindow(t.x(), t.y());
}

bool AmbrelWindowDrag::release(QPointF global) {
    if (!pressedAt_) return false;
    move(global);
    pressedAt_.reset();
    const bool dragged = std::exchange(dragging_, false);
    if (dragged) actions_.endWindowDrag();
    return dragged;
}

}  // namespace ambrel
