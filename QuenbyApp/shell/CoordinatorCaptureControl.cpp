#include "QuenbyApp/shell/CoordinatorCaptureControl.h"

#include <future>
#include <memory>
#include <stdexcept>

#include "QuenbyCore/foundation/ErrorText.h"

namespace quenby::app {

namespace {
constexpr const char* kUnknownCaptureError = "本地记录发生未知错误。";
}

app::CaptureState captureStateFromCoordinator(quenby::CaptureState state) {
    switch (state) {
        case quenby::CaptureState::stopped: return app::CaptureState::stopped;
        case quenby::CaptureState::running: return app::CaptureState::running;
        case quenby::CaptureState::paused: return app::CaptureState::paused;
    }
    return app::CaptureState::stopped;
}

std::string captureErrorDescription(std::exception_ptr error) {
    std::string text = describeException(error, kUnknownCaptureError);
    return text.empty() ? kUnknownCaptureError : text;
}

CoordinatorCaptureControl::CoordinatorCaptureControl(CaptureCoordinator& coordinator, Accessibility& accessibility,
                                                     Scheduler& main)
    : coordinator_(coordinator),
      accessibility_(accessibility),
      main_(main),
      mainThreadId_(std::this_thread::get_id()) {
    // The coordinator calls these on the main thread.
    coordinator_.onStateChange = [this](quenby::CaptureState state) {
        std::function<void(CaptureState)> callback;
        {
            std::lock_guard lock(mutex_);
            callback = onStateChange_;
        }
        if (callback) callback(captureStateFromCoordinator(state));
    };
    coordinator_.onError = [this](std::exception_ptr error) {
        std::function<void(const std::string&)> callback;
        {
            std::lock_guard lock(mutex_);
            callback = onError_;
        }
        if (callback) callback(captureErrorDescription(error));
    };
    coordinator_.onWriteFailureChange = [this](std::optional<CaptureWriteFailure> failure, std::exception_ptr error) {
        std::function<void(std::optional<CaptureWriteFailure>, const std::string&)> callback;
        {
            std::lock_guard lock(mutex_);
            callback = onWriteFailureChange_;
        }
        if (callback) callback(failure, error ? captureErrorDescription(error) : std::string());
    };
    coordinator_.usageStore().setFailureHandler([this](const std::string& issue, const std::string& description) {
        std::function<void(const std::string&, const std::string&)> callback;
        {
            std::lock_guard lock(mutex_);
            callback = onUsageStoreFailure_;
        }
        if (callback) callback(issue, description);
    });
}

CoordinatorCaptureControl::~CoordinatorCaptureControl() {
    coordinator_.onStateChange = nullptr;
    coordinator_.onError = nullptr;
    coordinator_.onWriteFailureChange = nullptr;
    // Waits for a failure report in flight on the persistence thread.
    coordinator_.usageStore().setFailureHandler({});
}

template <typename Work>
auto CoordinatorCaptureControl::onMain(Work work) const -> decltype(work()) {
    if (std::this_thread::get_id() == mainThreadId_) return work();
    using Result = decltype(work());
    // Only the posted task owns the promise: a task dropped unrun breaks it,
    // so the caller never waits forever on an executor that is going away.
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> result = task->get_future();
    main_.post([task] { (*task)(); });
    task.reset();
    try {
        return result.get();
    } catch (const std::future_error&) {
        throw std::runtime_error("capture call dropped: the main thread is shutting down");
    }
}

bool CoordinatorCaptureControl::isAccessibilityTrusted() const { return accessibility_.isProcessTrusted(false); }

bool CoordinatorCaptureControl::loadSettings() {
    try {
        return onMain([this] {
            coordinator_.loadSettings();
            return !coordinator_.privacyRulesUnknown();
        });
    } catch (...) {
        // Promised never to throw; the reason goes where load failures go.
        std::function<void(const std::string&)> callback;
        {
            std::lock_guard lock(mutex_);
            callback = onError_;
        }
        if (callback) callback(captureErrorDescription(std::current_exception()));
        // Rules not read are not known.
        return false;
    }
}

ObservationSettings CoordinatorCaptureControl::settings() const {
    return onMain([this] { return coordinator_.settings(); });
}

CaptureState CoordinatorCaptureControl::state() const {
    return onMain([this] { return captureStateFromCoordinator(coordinator_.state()); });
}

void CoordinatorCaptureControl::start(bool promptForAccessibility) {
    onMain([this, promptForAccessibility] {
        try {
            coordinator_.start(promptForAccessibility);
        } catch (const std::exception&) {
            throw;
        } catch (...) {
            throw std::runtime_error(kUnknownCaptureError);
        }
    });
}

void CoordinatorCaptureControl::stop() {
    onMain([this] { coordinator_.stop(); });
}

void CoordinatorCaptureControl::waitForPendingPersistence() {
    onMain([this] { coordinator_.waitForPendingPersistence(); });
}

void CoordinatorCaptureControl::stopAndFlush() {
    onMain([this] { coordinator_.stopAndFlush(); });
}

void CoordinatorCaptureControl::updateSettings(const ObservationSettings& settings) {
    onMain([this, &settings] { coordinator_.updateSettings(settings); });
}

void CoordinatorCaptureControl::clearAllHistory() {
    onMain([this] { coordinator_.clearAllHistory(); });
}

void CoordinatorCaptureControl::beginSystemPanelInteraction() { coordinator_.beginSystemPanelInteraction(); }

void CoordinatorCaptureControl::endSystemPanelInteraction() { coordinator_.endSystemPanelInteraction(); }

void CoordinatorCaptureControl::setOnStateChange(std::function<void(CaptureState)> callback) {
    std::lock_guard lock(mutex_);
    onStateChange_ = std::move(callback);
}

void CoordinatorCaptureControl::setOnError(std::function<void(const std::string&)> callback) {
    std::lock_guard lock(mutex_);
    onError_ = std::move(callback);
}

void CoordinatorCaptureControl::setOnWriteFailureChange(
    std::function<void(std::optional<CaptureWriteFailure>, const std::string&)> callback) {
    std::lock_guard lock(mutex_);
    onWriteFailureChange_ = std::move(callback);
}

void CoordinatorCaptureControl::setOnUsageStoreFailure(
    std::function<void(const std::string&, const std::string&)> callback) {
    std::lock_guard lock(mutex_);
    onUsageStoreFailure_ = std::move(callback);
}

}  // namespace quenby::app
