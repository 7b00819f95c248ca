#pragma once

// The short undo window of the radar's last item action: open for one action
// at a time. When it ends, by running out or cut short, the pending action it
// was opened for is withdrawn; an undo forgets it without that. Private to
// the panel's model; main thread only. Its timer dies with it.

#include <functional>
#include <optional>

#include "AmbrelKit/model/AmbrelPanelTimer.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace ambrel {

class AmbrelItemUndoWindow {
public:
    explicit AmbrelItemUndoWindow(quenby::Scheduler& main) : timer_(main) {}

    // Opens the window for `actionID` for `seconds` (replacing an open one
    // without ending it); `ranOut` runs when it runs out, the window closed by then.
    void open(const quenby::Uuid& actionID, double seconds, std::function<void()> ranOut);
    // Cuts the window short: the action it was open for, to withdraw; none
    // when it was not open.
    std::optional<quenby::Uuid> close();
    // Forgets the window without withdrawing its action (the action was undone).
    void forget();
    bool isOpen() const { return timer_.isArmed(); }

private:
    AmbrelPanelTimer timer_;
    std::optional<quenby::Uuid> actionID_;  // the pending action the window was opened for
};

}  // namespace ambrel
