#pragma once

// What the application model needs of the capture loop. The capture
// coordinator is reached through this narrow interface so that the model's
// logic runs against a fake in tests.

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "QuenbyCore/capture/CaptureWriteHealth.h"
#include "QuenbyCore/events/ObservationSettings.h"

namespace quenby::app {

enum class CaptureState { stopped, running, paused };

const char* rawValue(CaptureState state);

// What the user is told while event writes fail: the kind and what is not
// recorded meanwhile, never a path or the system's English text.
const char* captureWriteFailureText(CaptureWriteFailure failure);

// Thread-safe unless said otherwise. Callbacks may come on any thread.
class CaptureControl {
public:
    virtual ~CaptureControl() = default;

    // Reads the observation settings into the capture policy; a missing file
    // gives the safe defaults. Returns whether the user's rules are known: when
    // they cannot be read the failure goes to the error callback, the previous
    // settings stay and capture records nothing until settings are saved
    // (updateSettings). Blocking; never throws.
    virtual bool loadSettings() = 0;
    // The settings in effect.
    virtual ObservationSettings settings() const = 0;
    virtual CaptureState state() const = 0;
    // Starts or resumes capture. Throws an exception whose what() is the text for
    // the user (a missing accessibility permission among them).
    virtual void start(bool promptForAccessibility) = 0;
    // Stops at once; the flush finishes in the background.
    virtual void stop() = 0;
    // Blocks until pending event writes and the segment close are done; throws
    // the error of a failed write or close.
    virtual void waitForPendingPersistence() = 0;
    // Stops and flushes: pending input written, pending writes awaited, the
    // current segment closed. Blocking; throws the first failure.
    virtual void stopAndFlush() = 0;
    // Saves the settings file, then applies the settings; a failed save is
    // thrown and nothing is applied. Blocking.
    virtual void updateSettings(const ObservationSettings& settings) = 0;
    // Waits for pending event writes (a failed one is thrown and nothing is
    // deleted), then deletes the foreground-usage records and every event
    // segment; throws the first failure. Blocking.
    virtual void clearAllHistory() = 0;
    // Brackets a dialog of the application's own (the application chooser):
    // capture rests while one is open. Main thread only.
    virtual void beginSystemPanelInteraction() = 0;
    virtual void endSystemPanelInteraction() = 0;

    virtual void setOnStateChange(std::function<void(CaptureState)> callback) = 0;
    virtual void setOnError(std::function<void(const std::string& description)> callback) = 0;
    // Event writes started failing (the kind and the first error's text), or
    // work again (none and an empty text); told at the change only.
    virtual void setOnWriteFailureChange(
        std::function<void(std::optional<CaptureWriteFailure> failure, const std::string& description)> callback) = 0;
    // Failures of the usage store, which capture goes on after: the store's
    // issue text and the error's text.
    virtual void setOnUsageStoreFailure(
        std::function<void(const std::string& issue, const std::string& description)> callback) = 0;
};

}  // namespace quenby::app
