#pragma once

// Watches the pointer and the scrolling over the briefing's carousel: an
// event filter on the carousel that reports the pointer entering and
// leaving it, and turns wheel and touchpad scrolling over it into single
// steps (swallowing that scrolling, so it moves nothing else). Scrolling
// elsewhere passes untouched. The burst unlock runs on the main scheduler.
// Main thread only.

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include "AmbrelKit/panel/ReturnBriefingLayout.h"
#include "QuenbyCore/foundation/Scheduler.h"

class QWheelEvent;
class QWidget;

namespace ambrel {

class ReturnBriefingInteractionMonitor final : public QObject {
public:
    ReturnBriefingInteractionMonitor(QWidget* view, quenby::Scheduler& main, std::function<void(bool)> onHoverChanged,
                                     std::function<void(int)> onScrollStep);
    ~ReturnBriefingInteractionMonitor() override;

    // The scroll event as the accumulator reads it.
    static ReturnBriefingScrollAccumulator::Event scrollEvent(const QWheelEvent& event);

    bool isPointerInside() const { return pointerInside_; }
    const ReturnBriefingScrollAccumulator& accumulator() const { return accumulator_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setPointerInside(bool inside);
    void handle(const QWheelEvent& event);
    void scheduleUnlock();

    QPointer<QWidget> view_;
    quenby::Scheduler& main_;
    std::function<void(bool)> onHoverChanged_;
    std::function<void(int)> onScrollStep_;
    ReturnBriefingScrollAccumulator accumulator_;
    std::optional<quenby::TaskId> unlock_;
    bool pointerInside_ = false;
};

}  // namespace ambrel
