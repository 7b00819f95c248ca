#include "QuenbyPlatform/atspi/AtspiObserver.h"

#include "QuenbyPlatform/atspi/AtspiElement.h"
#include "QuenbyPlatform/atspi/AtspiThread.h"
#include "QuenbyPlatform/atspi/PropertyChangeCounter.h"

namespace quenby::platform::atspi {

namespace {

// Every name the event table can produce.
const std::set<std::string>& deliverableNotifications() {
    static const std::set<std::string> names = {
        "AXFocusedUIElementChanged", "AXFocusedWindowChanged", "AXWindowCreated", "AXMenuOpened",
        "AXMenuClosed", "AXLayoutChanged", "AXCreated", "AXValueChanged", "AXSelectedTextChanged",
        "AXSelectedChildrenChanged", "AXTitleChanged", "AXRowCountChanged", "AXSelectedRowsChanged",
        "AXMoved", "AXResized", "AXDocumentChanged",
    };
    return names;
}

}  // namespace

void deliver(const std::shared_ptr<ObserverState>& observer, ObserverState::Delivery delivery) {
    {
        std::lock_guard lock(observer->mutex);
        observer->pending.push_back(std::move(delivery));
        if (observer->drainPosted) return;
        observer->drainPosted = true;
    }
    observer->post([observer] {
        std::vector<ObserverState::Delivery> burst;
        {
            std::lock_guard lock(observer->mutex);
            burst.swap(observer->pending);
            observer->drainPosted = false;
        }
        // The same notification of the same element twice in one burst says
        // nothing new: a text area sends one per inserted run of characters.
        std::set<std::pair<std::string_view, std::string_view>> delivered;
        for (const auto& d : burst) {
            if (!delivered.emplace(d.sourceKey, d.name).second) continue;
            // Checked again on the main thread: a detach or removal made
            // after the event wins.
            if (!observer->wants(d.sourceKey, d.name)) continue;
            observer->callback(d.element, d.name);
        }
    });
}

AtspiObserver::~AtspiObserver() {
    detachFromMainThread();
    std::lock_guard lock(state_->mutex);
    for (const auto& [key, notification] : state_->registrations)
        if (notification == kValueChanged) follow(key, -1);
}

bool AtspiObserver::addNotification(const AccessibilityElementRef& element, const std::string& notification) {
    const auto* atspi = dynamic_cast<const AtspiElement*>(element.get());
    if (!atspi || !deliverableNotifications().count(notification)) return false;
    std::lock_guard lock(state_->mutex);
    if (state_->registrations.insert({atspi->key(), notification}).second && notification == kValueChanged)
        follow(atspi->key(), +1);
    return true;
}

void AtspiObserver::removeNotification(const AccessibilityElementRef& element, const std::string& notification) {
    const auto* atspi = dynamic_cast<const AtspiElement*>(element.get());
    if (!atspi) return;
    std::lock_guard lock(state_->mutex);
    if (state_->registrations.erase({atspi->key(), notification}) && notification == kValueChanged)
        follow(atspi->key(), -1);
}

void AtspiObserver::attachToMainThread() {
    std::lock_guard lock(state_->mutex);
    state_->attached = true;
}

void AtspiObserver::detachFromMainThread() {
    std::lock_guard lock(state_->mutex);
    state_->attached = false;
}

void AtspiObserver::follow(std::string key, int delta) {
    AtspiThread::shared().post([key = std::move(key), delta] { followValueChanges(key, delta); });
}

}  // namespace quenby::platform::atspi
