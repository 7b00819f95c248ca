#include "AmbrelKit/panel/ReturnBriefingInteractionMonitor.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace ambrel {

ReturnBriefingInteractionMonitor::ReturnBriefingInteractionMonitor(QWidget* view, quenby::Scheduler& main,
                                                                   std::function<void(bool)> onHoverChanged,
                                                                   std::function<void(int)> onScrollStep)
    : QObject(view),
      view_(view),
      main_(main),
      onHoverChanged_(std::move(onHoverChanged)),
      onScrollStep_(std::move(onScrollStep)) {
    view->setMouseTracking(true);
    view->installEventFilter(this);
}

ReturnBriefingInteractionMonitor::~ReturnBriefingInteractionMonitor() {
    if (unlock_) main_.cancel(*unlock_);
}

ReturnBriefingScrollAccumulator::Event ReturnBriefingInteractionMonitor::scrollEvent(const QWheelEvent& event) {
    ReturnBriefingScrollAccumulator::Event out;
    // Touchpads and smooth mice report pixels; a plain wheel reports notches of 120.
    out.precise = !event.pixelDelta().isNull();
    out.deltaY = out.precise ? event.pixelDelta().y() : event.angleDelta().y() / 120.0;
    switch (event.phase()) {
    case Qt::NoScrollPhase:
        break;
    case Qt::ScrollMomentum:
        out.momentumEmpty = false;
        break;
    case Qt::ScrollBegin:
        out.phaseBegan = true;
        out.phaseEmpty = false;
        break;
    case Qt::ScrollUpdate:
    case Qt::ScrollEnd:
        out.phaseEmpty = false;
        break;
    }
    return out;
}

bool ReturnBriefingInteractionMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_) return false;
    switch (event->type()) {
    case QEvent::Enter:
        setPointerInside(true);
        break;
    case QEvent::Leave:
        setPointerInside(false);
        break;
    case QEvent::MouseMove:
        setPointerInside(view_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()));
        break;
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Child widgets pass their unused wheel events up here, so the
        // position is taken from the screen.
        const QPoint at = view_->mapFromGlobal(wheel->globalPosition().toPoint());
        if (!view_->isVisible() || !view_->rect().contains(at)) return false;
        handle(*wheel);
        wheel->accept();
        return true;
    }
    default:
        break;
    }
    return false;
}

void ReturnBriefingInteractionMonitor::setPointerInside(bool inside) {
    if (inside == pointerInside_) return;
    pointerInside_ = inside;
    if (onHoverChanged_) onHoverChanged_(inside);
}

void ReturnBriefingInteractionMonitor::handle(const QWheelEvent& event) {
    const double now = main_.clock().now().unixSeconds();
    const int step = accumulator_.handle(scrollEvent(event), now);
    scheduleUnlock();
    if (step != 0 && onScrollStep_) onScrollStep_(step);
}

void ReturnBriefingInteractionMonitor::scheduleUnlock() {
    if (unlock_) main_.cancel(*unlock_);
    unlock_ = main_.postAfter(ReturnBriefingScrollAccumulator::burstQuiet, [this] {
        unlock_.reset();
        accumulator_.unlock();
    });
}

}  // namespace ambrel
