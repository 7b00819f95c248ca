#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/FakeAccessibility.h"
#include "QuenbyCore/capture/AccessibilityWatcher.h"

namespace quenby {
namespace {

using testing::FakeAccessibility;
using testing::FakeAccessibilityElement;
using Registrations = std::set<std::pair<const AccessibilityElement*, std::string>>;

constexpr int32_t kPid = 42;

struct WatchedApp {
    FakeAccessibility ax;
    std::shared_ptr<FakeAccessibilityElement> application = FakeAccessibilityElement::make({{"AXRole", "AXApplication"}});
    std::shared_ptr<FakeAccessibilityElement> window = FakeAccessibilityElement::make({{"AXRole", "AXWindow"}});
    std::shared_ptr<FakeAccessibilityElement> field = FakeAccessibilityElement::make({{"AXRole", "AXTextField"}});
    std::vector<std::string> handled;

    WatchedApp() {
        application->set("AXFocusedWindow", window->ref());
        application->set("AXFocusedUIElement", field->ref());
        ax.setApplication(kPid, application);
    }
    AccessibilityWatcher::Handler handler() {
        return [this](const std::string& name) { handled.push_back(name); };
    }
};

Registrations expected(const AccessibilityElement* app, const AccessibilityElement* window,
                       const AccessibilityElement* element) {
    Registrations r;
    for (const auto& n : AccessibilityWatcher::applicationNotifications()) r.insert({app, n});
    if (window)
        for (const auto& n : AccessibilityWatcher::focusedWindowNotifications()) r.insert({window, n});
    if (element)
        for (const auto& n : AccessibilityWatcher::focusedElementNotifications()) r.insert({element, n});
    return r;
}

TEST(AccessibilityWatcherTest, NotificationListsAreTheFixedOnes) {
    EXPECT_EQ(AccessibilityWatcher::applicationNotifications(),
              (std::vector<std::string>{"AXFocusedWindowChanged", "AXFocusedUIElementChanged", "AXWindowCreated",
                                        "AXMenuOpened", "AXMenuClosed", "AXLayoutChanged", "AXCreated"}));
    EXPECT_EQ(AccessibilityWatcher::focusedWindowNotifications().size(), 8u);
    EXPECT_EQ(AccessibilityWatcher::focusedElementNotifications().size(), 9u);
    EXPECT_EQ(AccessibilityWatcher::focusedElementNotifications().front(), "AXValueChanged");
    EXPECT_EQ(AccessibilityWatcher::focusedWindowNotifications().back(), "AXResized");
}

TEST(AccessibilityWatcherTest, WatchRegistersOnApplicationWindowAndElement) {
    WatchedApp a;
    AccessibilityWatcher watcher(a.ax, a.handler());
    watcher.watch(kPid);
    EXPECT_TRUE(watcher.isWatching());
    EXPECT_EQ(a.ax.registrations(kPid), expected(a.application.get(), a.window.get(), a.field.get()));

    EXPECT_EQ(a.ax.post(kPid, a.field->ref(), "AXValueChanged"), 1);
    EXPECT_EQ(a.ax.post(kPid, a.window->ref(), "AXValueChanged"), 0);  // not registered on the window
    EXPECT_EQ(a.handled, (std::vector<std::string>{"AXValueChanged"}));
}

TEST(AccessibilityWatcherTest, FocusMoveResubscribesBeforeTheHandlerRuns) {
    WatchedApp a;
    auto other = FakeAccessibilityElement::make({{"AXRole", "AXWindow"}});
    auto otherField = FakeAccessibilityElement::make({{"AXRole", "AXButton"}});
    Registrations seenByHandler;
    AccessibilityWatcher watcher(a.ax, [&](const std::string& name) {
        a.handled.push_back(name);
        seenByHandler = a.ax.registrations(kPid);
    });
    watcher.watch(kPid);
    a.application->set("AXFocusedWindow", other->ref());
    a.application->set("AXFocusedUIElement", otherField->ref());
    a.ax.post(kPid, a.application->ref(), "AXFocusedWindowChanged");
    EXPECT_EQ(seenByHandler, expected(a.application.get(), other.get(), otherField.get()));

    // Other notifications do not move the subscriptions.
    a.application->unset("AXFocusedUIElement");
    a.ax.post(kPid, a.application->ref(), "AXLayoutChanged");
    EXPECT_EQ(seenByHandler, expected(a.application.get(), other.get(), otherField.get()));
    a.ax.post(kPid, a.application->ref(), "AXFocusedUIElementChanged");
    EXPECT_EQ(seenByHandler, expected(a.application.get(), other.get(), nullptr));
    EXPECT_EQ(a.handled,
              (std::vector<std::string>{"AXFocusedWindowChanged", "AXLayoutChanged", "AXFocusedUIElementChanged"}));
}

TEST(AccessibilityWatcherTest, WindowlessApplicationRegistersApplicationAndElementOnly) {
    WatchedApp a;
    a.application->unset("AXFocusedWindow");
    AccessibilityWatcher watcher(a.ax, a.handler());
    watcher.watch(kPid);
    EXPECT_EQ(a.ax.registrations(kPid), expected(a.application.get(), nullptr, a.field.get()));
}

TEST(AccessibilityWatcherTest, WatchingTwiceDeliversOnce) {
    WatchedApp a;
    AccessibilityWatcher watcher(a.ax, a.handler());
    watcher.watch(kPid);
    watcher.watch(kPid);
    EXPECT_EQ(a.ax.liveObserverCount(), 1);
    EXPECT_EQ(a.ax.post(kPid, a.application->ref(), "AXMenuOpened"), 1);
    EXPECT_EQ(a.handled.size(), 1u);
}

TEST(AccessibilityWatcherTest, StopUntrustedAndRelease) {
    WatchedApp a;
    {
        AccessibilityWatcher never(a.ax, a.handler());
        never.stop();  // no effect
        EXPECT_FALSE(never.isWatching());
    }
    {
        AccessibilityWatcher watcher(a.ax, a.handler());
        watcher.watch(kPid);
        watcher.stop();
        EXPECT_FALSE(watcher.isWatching());
        EXPECT_EQ(a.ax.liveObserverCount(), 0);
        EXPECT_EQ(a.ax.post(kPid, a.field->ref(), "AXValueChanged"), 0);
        watcher.watch(kPid);
    }
    EXPECT_EQ(a.ax.liveObserverCount(), 0);  // released watchers unregister everything

    a.ax.setTrusted(false);
    AccessibilityWatcher untrusted(a.ax, a.handler());
    untrusted.watch(kPid);
    EXPECT_FALSE(untrusted.isWatching());
    AccessibilityWatcher gone(a.ax, a.handler());
    a.ax.setTrusted(true);
    gone.watch(999);
    EXPECT_FALSE(gone.isWatching());
    EXPECT_TRUE(a.handled.empty());
}

TEST(AccessibilityWatcherTest, HandlerMayStopTheWatcher) {
    WatchedApp a;
    std::unique_ptr<AccessibilityWatcher> watcher;
    watcher = std::make_unique<AccessibilityWatcher>(a.ax, [&](const std::string& name) {
        a.handled.push_back(name);
        watcher->stop();
    });
    watcher->watch(kPid);
    a.ax.post(kPid, a.application->ref(), "AXFocusedWindowChanged");
    EXPECT_FALSE(watcher->isWatching());
    EXPECT_EQ(a.ax.post(kPid, a.application->ref(), "AXFocusedWindowChanged"), 0);
    EXPECT_EQ(a.handled.size(), 1u);
}

}  // namespace
}  // namespace quenby
