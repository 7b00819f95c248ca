#pragma once

// What the application model reads of the cloud account controller. The cloud
// account subsystem implements it; without one, the model runs in local mode.

#include <functional>

#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/cloud/CloudAccountSnapshot.h"

namespace quenby::app {

// Main-thread object.
class CloudAccountAccess {
public:
    virtual ~CloudAccountAccess() = default;
    // False until the first snapshot has been loaded.
    virtual bool hasLoaded() const = 0;
    // The last snapshot loaded; CloudAccountSnapshot::empty() before the first.
    virtual CloudAccountSnapshot snapshot() const = 0;
    // True while one of its operations runs.
    virtual bool isBusy() const = 0;
    // Refreshes the account; `done` runs on the main thread once the refresh
    // has ended, however it ended. Never fails to the caller.
    virtual void refresh(std::function<void()> done) = 0;
    // Switches the execution mode; `done` runs on the main thread. Never fails.
    virtual void selectMode(ModelExecutionMode mode, std::function<void()> done) = 0;
    // Voids every cloud result authorised before the call. Any thread.
    virtual void invalidateForUserAction() = 0;
    // Called on the main thread after every snapshot load, successful or not.
    virtual void setOnChange(std::function<void()> callback) = 0;
};

}  // namespace quenby::app
