#pragma once

// The product's runtime switch: whether activity may be monitored, whether
// unattended work may start, and which agent may receive observed content.
// It also counts open operations and carries the termination state. Every
// automatic job asks it before it starts and, through `revision`, whether the
// world changed while it ran.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

class AutomaticWorkAvailability;

// The application holds one per process. Queries are thread-safe. Commands
// belong to the main thread: each posts "AmbrelRuntimeChanged" synchronously
// on the calling thread (after the state changed, outside the lock), with the
// instance's notificationObject() as object; observers re-read what they need.
class AmbrelRuntime {
public:
    static constexpr const char* didChange = notifications::runtimeChanged;
    static constexpr const char* enabledDefaultsKey = "ambrel.runtimeEnabled";
    static constexpr const char* migrationVersionDefaultsKey = "ambrel.runtimeMigrationVersion";

    // Reads the stored switch once: a Boolean under enabledDefaultsKey gives
    // isEnabled and an explicit choice; anything else (absent, another type)
    // gives switched off without a choice. Both references must outlive the runtime.
    AmbrelRuntime(Preferences& defaults, const AutomaticWorkAvailability& availability,
                  NotificationCenter& center = NotificationCenter::shared());
    AmbrelRuntime(const AmbrelRuntime&) = delete;
    AmbrelRuntime& operator=(const AmbrelRuntime&) = delete;

    // ---- State ----
    bool isEnabled() const;
    bool hasExplicitChoice() const;
    // The epoch: rises (wrapping) on a switch change or first explicit choice, a
    // change of the authorised agent, entering and leaving termination.
    uint64_t revision() const;
    std::optional<std::string> authorizedAgentID() const;
    bool isPreparingForTermination() const;
    const AutomaticWorkAvailability& availability() const { return availability_; }
    // Names this instance in its notifications' object, unique per instance.
    const std::string& notificationObject() const { return notificationObject_; }

    // ---- Queries (terms evaluated in order, stopping at the first false) ----
    // isEnabled and not terminating.
    bool allowsActivityMonitoring() const;
    // An agent is authorised.
    bool observedContentAuthorized() const;
    // Not terminating and an agent authorised; the switch is not consulted.
    bool allowsManualContentWork() const;
    // Not terminating, an agent authorised and `agentID` equal to it.
    bool permitsContentRequest(const std::optional<std::string>& agentID) const;
    // Enabled, not terminating and the desktop available (blockers, then the live probe).
    bool allowsAutomaticWork() const;
    // allowsAutomaticWork and an agent authorised.
    bool allowsAutomaticContentWork() const;
    // `revision` is current (checked first, so a stale one never probes the
    // desktop) and allowsAutomaticContentWork.
    bool permitsAutomaticWork(uint64_t revision) const;
    bool hasPendingOperations() const;
    // Switched off while automatic work started earlier is still running down.
    bool isFinishing() const;

    // ---- Commands ----
    // Ignored entirely while terminating. Otherwise writes the switch and the
    // migration version (even when nothing changes in memory); a change or a
    // first explicit choice raises the revision and posts.
    void setEnabled(bool enabled);
    // The authorised agent becomes `agentID` when `authorized`, else none; a
    // change raises the revision and posts.
    void setObservedContentAuthorized(bool authorized, const std::optional<std::string>& agentID);
    // Opens an operation and posts; the revision does not change.
    Uuid beginOperation(bool automatic);
    // Closes an open operation and posts; an unknown id changes and posts nothing.
    void finishOperation(const Uuid& id);
    // Enters termination (revision + 1, posts) and returns true, unless already
    // terminating or an operation is open: then false without any change.
    bool beginTermination();
    // Leaves termination (revision + 1, posts); does nothing when not terminating.
    void cancelTermination();

private:
    void post();

    Preferences& defaults_;
    const AutomaticWorkAvailability& availability_;
    NotificationCenter& center_;
    const std::string notificationObject_;

    mutable std::mutex mutex_;
    bool isEnabled_ = false;
    bool hasExplicitChoice_ = false;
    uint64_t revision_ = 0;
    std::optional<std::string> authorizedAgentID_;
    bool isPreparingForTermination_ = false;
    std::map<Uuid, bool> operations_;  // open operations: their automatic flag
};

}  // namespace quenby
