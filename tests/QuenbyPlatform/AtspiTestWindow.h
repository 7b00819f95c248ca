#pragma once

// The AT-SPI adapter's test window: a GTK 3 window of its own process,
// exposed on the accessibility bus of a private desktop, with an
// AtspiAccessibility over it whose observers deliver through a hand-driven
// main-thread queue; and small readers of its element tree.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyPlatform/AtspiAccessibility.h"
#include "support/MainThreadQueue.h"
#include "support/PrivateDesktop.h"
#include "support/SourcePath.h"
#include "support/Subprocess.h"

namespace quenby::testing::atspi {

// The GTK test window's start, under a loaded test run: its accessibility
// bridge may wait out a whole D-Bus call time-out (25 s) on a bus that the
// previous test stopped.
constexpr int kWindowStartSeconds = 60;

struct Point {
    int x = 0;
    int y = 0;
};

inline std::optional<std::string> text(const AccessibilityElementRef& element, std::string_view attribute) {
    auto value = element->copyAttributeValue(attribute);
    if (!value) return std::nullopt;
    if (auto* s = value->getIf<std::string>()) return *s;
    return std::nullopt;
}

inline std::vector<AccessibilityElementRef> children(const AccessibilityElementRef& element) {
    std::vector<AccessibilityElementRef> result;
    auto value = element->copyAttributeValue("AXChildren");
    if (!value) return result;
    if (auto* array = value->getIf<AccessibilityArray>())
        for (const auto& member : *array)
            if (auto* child = member.getIf<AccessibilityElementRef>()) result.push_back(*child);
    return result;
}

// Every element below `root`, depth first.
inline void collect(const AccessibilityElementRef& root, std::vector<AccessibilityElementRef>& out, int depth = 0) {
    if (depth > 32) return;
    out.push_back(root);
    for (const auto& child : children(root)) collect(child, out, depth + 1);
}

inline std::optional<AccessibilityElementRef> findFirst(const std::vector<AccessibilityElementRef>& elements,
                                                        const std::string& role, std::optional<std::string> subrole) {
    for (const auto& element : elements)
        if (text(element, "AXRole") == role && text(element, "AXSubrole") == subrole) return element;
    return std::nullopt;
}

inline std::optional<AccessibilityElementRef> elementAttribute(const AccessibilityElementRef& element,
                                                               std::string_view attribute) {
    auto value = element->copyAttributeValue(attribute);
    if (!value) return std::nullopt;
    if (auto* ref = value->getIf<AccessibilityElementRef>()) return *ref;
    return std::nullopt;
}

// A GTK 3 window with an entry, a password entry, a text view and a button,
// exposed on the accessibility bus.
class AtspiAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready()) << "the desktop or the accessibility bus did not start";
        window_ = startAnotherWindow(title_, windowOptions());
        ASSERT_TRUE(window_->waitForOutput("ready", kWindowStartSeconds))
            << quenby::testing::notReadyReport(*window_);
        std::istringstream lines(window_->output());
        std::string name;
        Point point;
        while (lines >> name) {
            if (name == "ready") break;
            lines >> point.x >> point.y;
            if (name == "entry") entryCentre_ = point;
            if (name == "password") passwordCentre_ = point;
            if (name == "button") buttonCentre_ = point;
        }
        accessibility_ =
            std::make_unique<platform::AtspiAccessibility>([this](auto task) { main_.post(std::move(task)); });
        ASSERT_TRUE(accessibility_->isProcessTrusted(true));
        application_ = accessibility_->applicationElement(pid());
        ASSERT_TRUE(eventually([&] { return text(application_, "AXRole") == "AXApplication"; }))
            << "the test window never showed up on the accessibility bus";
        activate();
    }

    virtual std::vector<std::string> windowOptions() const { return {}; }

    // A GTK test window of its own process; it prints "ready" once shown.
    static std::unique_ptr<quenby::testing::Subprocess> startAnotherWindow(
        const std::string& title, const std::vector<std::string>& options = {}) {
        const auto script = quenby::testing::fixturesFolder() / "gtk-test-window.py";
        std::vector<std::string> command{"/usr/bin/env", "-u", "NO_AT_BRIDGE", "GTK_MODULES=gail:atk-bridge",
                                         "/usr/bin/python3", script.string(), title};
        command.insert(command.end(), options.begin(), options.end());
        return std::make_unique<quenby::testing::Subprocess>(command);
    }

    int32_t pid() const { return window_->pid(); }

    void activate() {
        xdotool({"search", "--sync", "--name", "^" + title_ + "$", "windowactivate", "--sync"});
    }

    std::vector<AccessibilityElementRef> tree() {
        std::vector<AccessibilityElementRef> all;
        collect(application_, all);
        return all;
    }

    PrivateDesktop desktop_;
    const std::string title_ = "Quenby AT-SPI test " + std::to_string(getpid());
    quenby::testing::MainThreadQueue main_;
    std::unique_ptr<quenby::testing::Subprocess> window_;
    std::unique_ptr<platform::AtspiAccessibility> accessibility_;
    AccessibilityElementRef application_;
    Point entryCentre_, passwordCentre_, buttonCentre_;
};

}  // namespace quenby::testing::atspi
