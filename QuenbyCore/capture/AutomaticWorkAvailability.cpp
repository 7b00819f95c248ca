#include "QuenbyCore/capture/AutomaticWorkAvailability.h"

#include <bitset>
#include <mutex>
#include <optional>
#include <string>

#include "QuenbyCore/events/ObservationPolicy.h"
#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

namespace {

enum class Reason { systemSleep, displaySleep, inactiveSession, lockedScreen };

const Logger& energyLog() {
    static const Logger logger("energy");
    return logger;
}

}  // namespace

struct AutomaticWorkAvailability::State {
    State(DesktopSession& d, Workspace& w, Scheduler& s, NotificationCenter& c)
        : desktop(d), workspace(w), mainThread(s), center(c),
          object("AutomaticWorkAvailability-" + Uuid::random().string()) {}

    DesktopSession& desktop;
    Workspace& workspace;
    Scheduler& mainThread;
    NotificationCenter& center;
    const std::string object;

    mutable std::mutex mutex;
    std::bitset<4> reasons;
    bool lastPublished = false;

    bool probe() const {
        auto session = desktop.loginSession();
        if (!session) return false;
        if (session->onConsole != true) return false;
        if (session->loginDone != true) return false;
        // An empty desktop has no application in front, yet the user is there.
        auto front = workspace.frontmostApplication();
        if (!front && !workspace.desktopInFront()) return false;
        if (front && SystemSessionObservationPolicy::shouldSuppress(front->bundleIdentifier)) return false;
        auto displays = desktop.onlineDisplays();
        if (!displays || displays->empty()) return false;
        for (const auto& d : *displays)
            if (!d.asleep) return true;
        return false;
    }

    void log(bool available, size_t blockers) const {
        energyLog().notice(std::string("Automatic work availability: ") + (available ? "true" : "false") +
                           "; blockers: " + std::to_string(blockers));
    }

    // Runs on the main thread, one change at a time.
    void apply(std::optional<std::pair<Reason, bool>> update) {
        bool blocked;
        {
            std::lock_guard lock(mutex);
            if (update) reasons.set(static_cast<size_t>(update->first), update->second);
            blocked = reasons.any();
        }
        const bool available = !blocked && probe();
        size_t blockers;
        {
            std::lock_guard lock(mutex);
            if (available == lastPublished) return;
            lastPublished = available;
            blockers = reasons.count();
        }
        log(available, blockers);
        center.post(didChange, object);
    }

    // Moves one platform report to the main thread.
    static void schedule(const std::weak_ptr<State>& weak, std::optional<std::pair<Reason, bool>> update) {
        auto state = weak.lock();
        if (!state) return;
        state->mainThread.post([weak, update] {
            if (auto s = weak.lock()) s->apply(update);
        });
    }
};

AutomaticWorkAvailability::AutomaticWorkAvailability(DesktopSession& desktop, Workspace& workspace,
                                                     Scheduler& mainThread, NotificationCenter& center)
    : state_(std::make_shared<State>(desktop, workspace, mainThread, center)),
      desktop_(desktop),
      workspace_(workspace) {
    std::weak_ptr<State> weak = state_;
    desktopToken_ = desktop_.addObserver([weak](DesktopSessionChange change) {
        std::optional<std::pair<Reason, bool>> update;
        switch (change) {
            case DesktopSessionChange::willSleep: update = {Reason::systemSleep, true}; break;
            case DesktopSessionChange::didWake: update = {Reason::systemSleep, false}; break;
            case DesktopSessionChange::displaysDidSleep: update = {Reason::displaySleep, true}; break;
            case DesktopSessionChange::displaysDidWake: update = {Reason::displaySleep, false}; break;
            case DesktopSessionChange::sessionDidResignActive: update = {Reason::inactiveSession, true}; break;
            case DesktopSessionChange::sessionDidBecomeActive: update = {Reason::inactiveSession, false}; break;
            case DesktopSessionChange::screenLocked: update = {Reason::lockedScreen, true}; break;
            case DesktopSessionChange::screenUnlocked: update = {Reason::lockedScreen, false}; break;
            case DesktopSessionChange::displayConfigurationChanged: break;  // look again only
        }
        State::schedule(weak, update);
    });
    workspaceToken_ = workspace_.addActivationObserver(
        [weak](const RunningApplication&) { State::schedule(weak, std::nullopt); });

    const bool available = state_->probe();
    {
        std::lock_guard lock(state_->mutex);
        state_->lastPublished = available;
    }
    state_->log(available, 0);
}

AutomaticWorkAvailability::~AutomaticWorkAvailability() {
    desktop_.removeObserver(desktopToken_);
    workspace_.removeActivationObserver(workspaceToken_);
}

bool AutomaticWorkAvailability::isAvailable() const {
    if (hasBlockers()) return false;
    return state_->probe();
}

bool AutomaticWorkAvailability::hasBlockers() const {
    std::lock_guard lock(state_->mutex);
    return state_->reasons.any();
}

bool AutomaticWorkAvailability::desktopIsAvailable() const { return state_->probe(); }

bool AutomaticWorkAvailability::lastPublishedAvailability() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastPublished;
}

const std::string& AutomaticWorkAvailability::notificationObject() const { return state_->object; }

}  // namespace quenby
