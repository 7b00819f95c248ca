#pragma once

// The application's capture control over the real capture coordinator. The
// coordinator is confined to the main thread while the model calls some of
// these functions from background threads (loading settings, the flush at
// quit); every call is therefore run on the main thread, and a caller on any
// other thread waits for it there.

#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "QuenbyApp/shell/CaptureControl.h"
#include "QuenbyCore/capture/CaptureCoordinator.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/platform/Accessibility.h"

namespace quenby::app {

// The state as the model sees it.
app::CaptureState captureStateFromCoordinator(quenby::CaptureState state);
// The text the model shows for a capture error: the error's own description,
// or a generic text for an error that carries none. Never throws.
std::string captureErrorDescription(std::exception_ptr error);

// Must be created and destroyed on the main thread, which is the thread that
// runs `main`'s tasks (the coordinator's own main thread). Every other function
// is thread-safe: off the main thread it blocks until the main thread has run
// it, so it must not be called from a thread the main thread is waiting for.
// When the main executor drops the call (it is shutting down), the call throws
// std::runtime_error. Both the coordinator and `accessibility` must outlive this.
class CoordinatorCaptureControl final : public CaptureControl {
public:
    CoordinatorCaptureControl(CaptureCoordinator& coordinator, Accessibility& accessibility, Scheduler& main);
    // Detaches from the coordinator's callbacks.
    ~CoordinatorCaptureControl() override;
    CoordinatorCaptureControl(const CoordinatorCaptureControl&) = delete;
    CoordinatorCaptureControl& operator=(const CoordinatorCaptureControl&) = delete;

    // Whether the process may use the accessibility interface now; never prompts.
    bool isAccessibilityTrusted() const;

    bool loadSettings() override;
    ObservationSettings settings() const override;
    CaptureState state() const override;
    // Throws the coordinator's failure unchanged when it is a std::exception
    // (the missing permission gives CaptureCoordinatorError), otherwise a
    // std::runtime_error with the generic text.
    void start(bool promptForAccessibility) override;
    void stop() override;
    void waitForPendingPersistence() override;
    void stopAndFlush() override;
    void updateSettings(const ObservationSettings& settings) override;
    void clearAllHistory() override;
    void beginSystemPanelInteraction() override;
    void endSystemPanelInteraction() override;

    // Callbacks run on the main thread, never while an internal lock is held.
    void setOnStateChange(std::function<void(CaptureState)> callback) override;
    void setOnError(std::function<void(const std::string& description)> callback) override;
    void setOnWriteFailureChange(
        std::function<void(std::optional<CaptureWriteFailure>, const std::string&)> callback) override;
    // Runs on the thread of the failing write.
    void setOnUsageStoreFailure(
        std::function<void(const std::string& issue, const std::string& description)> callback) override;

private:
    // Runs `work` on the main thread and returns its result or rethrows its failure.
    template <typename Work>
    auto onMain(Work work) const -> decltype(work());

    CaptureCoordinator& coordinator_;
    Accessibility& accessibility_;
    Scheduler& main_;
    std::thread::id mainThreadId_;

    mutable std::mutex mutex_;
    std::function<void(CaptureState)> onStateChange_;
    std::function<void(const std::string&)> onError_;
    std::function<void(std::optional<CaptureWriteFailure>, const std::string&)> onWriteFailureChange_;
    std::function<void(const std::string&, const std::string&)> onUsageStoreFailure_;
};

}  // namespace quenby::app
