#pragma once

// An observer of one process's notifications, and the state it shares with
// the AT-SPI thread's event handling: its registrations, whether it is
// attached, and the deliveries waiting for the main thread. Registrations and
// the queue are guarded by the state's mutex (any thread); `deliver` runs on
// the AT-SPI thread; callbacks run on the main thread, where the observer
// itself is used.

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuenbyCore/platform/Accessibility.h"
#include "QuenbyPlatform/AtspiAccessibility.h"

namespace quenby::platform::atspi {

struct ObserverState {
    int32_t pid = 0;
    AccessibilityNotificationCallback callback;
    AtspiAccessibility::MainThreadPoster post;

    std::mutex mutex;
    bool attached = false;
    std::set<std::pair<std::string, std::string>> registrations;  // (element key, notification)

    // Deliveries waiting for the main thread, in arrival order. A keystroke
    // makes a burst of events (the text, then the bounds of every label and
    // panel around it): one main-thread task takes the whole burst, instead
    // of one wake-up of the main thread per event.
    struct Delivery {
        AccessibilityElementRef element;
        std::string name;
        std::string sourceKey;
    };
    std::vector<Delivery> pending;
    bool drainPosted = false;

    bool wants(const std::string& sourceKey, const std::string& notification) {
        std::lock_guard lock(mutex);
        if (!attached) return false;
        return registrations.count({"app:" + std::to_string(pid), notification}) > 0 ||
               registrations.count({sourceKey, notification}) > 0;
    }
};

// Queues a delivery; posts the main-thread task that drains the queue only
// when none is waiting already.
void deliver(const std::shared_ptr<ObserverState>& observer, ObserverState::Delivery delivery);

class AtspiObserver final : public AccessibilityObserver {
public:
    explicit AtspiObserver(std::shared_ptr<ObserverState> state) : state_(std::move(state)) {}
    ~AtspiObserver() override;

    bool addNotification(const AccessibilityElementRef& element, const std::string& notification) override;
    void removeNotification(const AccessibilityElementRef& element, const std::string& notification) override;
    void attachToMainThread() override;
    void detachFromMainThread() override;

private:
    static constexpr std::string_view kValueChanged = "AXValueChanged";

    // Value changes reach libatspi only for elements registered for them.
    static void follow(std::string key, int delta);

    std::shared_ptr<ObserverState> state_;
};

}  // namespace quenby::platform::atspi
