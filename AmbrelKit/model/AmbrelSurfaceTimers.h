#pragma once

// The delayed actions of the panel's surfaces: one timer per purpose, all of
// them cancelled together when a surface changes hands, and the tap gate of a
// window drag (the tap that ends a drag must not open the radar). Private to
// the panel's model; main thread only. The timers die with it.

#include "AmbrelKit/model/AmbrelPanelTimer.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

class AmbrelSurfaceTimers {
public:
    explicit AmbrelSurfaceTimers(quenby::Scheduler& main);
    AmbrelSurfaceTimers(const AmbrelSurfaceTimers&) = delete;
    AmbrelSurfaceTimers& operator=(const AmbrelSurfaceTimers&) = delete;

    AmbrelPanelTimer suggestionRetreat;
    AmbrelPanelTimer greetingTransition;
    AmbrelPanelTimer greetingHoverAdvance;
    AmbrelPanelTimer briefingPreview;
    AmbrelPanelTimer briefingDismiss;

    // Cancels every surface timer above; the drag's tap gate is not a surface's.
    void cancelAll();

    // Taps are suppressed from a drag's first move until `suppression`
    // seconds after it ends.
    void dragMoved();
    void dragEnded(double suppression);
    bool suppressesTap() const { return suppressesTap_; }

private:
    bool suppressesTap_ = false;
    AmbrelPanelTimer dragTap_;
};

}  // namespace ambrel
