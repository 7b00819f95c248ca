#include "AmbrelKit/panel/AmbrelWindowDrag.h"

#include <QMouseEvent>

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

void AmbrelWindowDrag::follow(const QEvent& event) {
    const auto type = event.type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return;
    const auto& mouse = static_cast<const QMouseEvent&>(event);
    if (type == QEvent::MouseButtonPress && mouse.button() == Qt::LeftButton) press(mouse.globalPosition());
    else if (type == QEvent::MouseMove && (mouse.buttons() & Qt::LeftButton)) move(mouse.globalPosition());
    else if (type == QEvent::MouseButtonRelease && mouse.button() == Qt::LeftButton) release(mouse.globalPosition());
}

}  // namespace ambrel
