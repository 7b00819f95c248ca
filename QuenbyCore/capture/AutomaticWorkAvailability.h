#pragma once

// Whether the desktop is available for unattended work: no system sleep,
// display sleep, inactive session or locked screen reported since creation,
// and, probed live, a console session with login done, a frontmost
// application other than a system-session one, and an awake online display.

#include <memory>

#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/platform/DesktopSession.h"
#include "QuenbyCore/platform/Workspace.h"

namespace quenby {

// The application holds one per process. Session changes and application
// activations are applied on `mainThread` (posted there from whatever thread
// the platform reports on); when the availability they produce differs from
// the last published one, "QuenbyAutomaticWorkAvailabilityChanged" is posted
// on the main thread with notificationObject() as object. Nothing is posted at
// creation.
// Queries are thread-safe; the desktop, workspace and scheduler must outlive
// the object. Destroy it on the main thread.
class AutomaticWorkAvailability {
public:
    static constexpr const char* didChange = notifications::automaticWorkAvailabilityChanged;

    AutomaticWorkAvailability(DesktopSession& desktop, Workspace& workspace, Scheduler& mainThread,
                              NotificationCenter& center = NotificationCenter::shared());
    // Removes every observer; changes still queued on the main thread are dropped.
    ~AutomaticWorkAvailability();
    AutomaticWorkAvailability(const AutomaticWorkAvailability&) = delete;
    AutomaticWorkAvailability& operator=(const AutomaticWorkAvailability&) = delete;

    // True when no blocker is set and the live probe answers true now (the
    // probe runs only without blockers). Not the published value.
    bool isAvailable() const;
    // A blocker (sleep, display sleep, inactive session, lock) is set.
    bool hasBlockers() const;
    // The live probe alone: console session with login done, a frontmost
    // application that is not a system-session one, an awake online display.
    // Any failure of the platform answers false.
    bool desktopIsAvailable() const;
    // The availability last announced (at creation: the probe's answer then).
    bool lastPublishedAvailability() const;
    // Names this instance in its notifications' object, unique per instance.
    const std::string& notificationObject() const;

    struct State;  // shared with the observers, which hold it weakly

private:
    std::shared_ptr<State> state_;
    DesktopSession& desktop_;
    Workspace& workspace_;
    DesktopSession::ObserverToken desktopToken_ = 0;
    Workspace::ObserverToken workspaceToken_ = 0;
};

}  // namespace quenby
