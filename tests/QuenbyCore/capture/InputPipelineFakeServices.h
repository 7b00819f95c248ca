#pragma once

// A capture coordinator stand-in for input pipeline tests: virtual time, the
// observation policy over in-memory settings, and accessibility captures that
// return whatever `screen` shows when they run on the main thread.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyCore/capture/CaptureCoordinatorServices.h"
#include "QuenbyCore/capture/InputPipeline.h"
#include "QuenbyCore/platform/RawInputEvent.h"
#include "QuenbyCore/events/ObservationPolicy.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::testing {

struct EnqueuedCapture {
    std::optional<ApplicationContext> application;
    std::optional<ScreenPoint> mouseLocation;
    bool includeTree = false;
    bool includeEditableValues = false;
    uint64_t generation = 0;
    bool key = false;  // the lighter capture made for a key press
};

class FakeCaptureServices final : public CaptureCoordinatorServices {
public:
    ManualClock clock;
    ManualScheduler scheduler{clock};
    bool enabled = true;
    uint64_t generation = 1;
    ObservationSettings observationSettings;
    std::optional<ApplicationContext> frontmost;
    std::optional<ApplicationContext> active;
    std::optional<std::string> activeBundle;
    Timestamp lastInteraction;
    std::optional<ScreenPixelRect> region;
    int suppressions = 0;
    // What the next capture sees.
    CapturedDesktopContext screen;
    // The keyboard focus the accessibility layer knows, for any key time.
    std::optional<KeyboardFocus> focus;
    std::vector<EnqueuedCapture> captures;
    std::vector<std::pair<AccessibilityCaptureRequest, std::optional<std::string>>> scheduled;
    std::vector<HistoryEvent> events;
    InputHandling* pipeline = nullptr;  // told about suppressions, as the coordinator does
    // While set, captures wait in `held` until releaseHeldCaptures().
    bool holdCaptures = false;
    std::vector<std::function<void()>> held;

    Scheduler& mainThread() override { return scheduler; }
    Timestamp now() const override { return clock.now(); }
    bool captureIsEnabled() const override { return enabled; }
    uint64_t captureGeneration() const override { return generation; }
    ObservationSettings settings() const override { return observationSettings; }
    bool shouldObserve(const CapturedDesktopContext& context) const override {
        const auto& app = context.application;
        return ObservationPolicyEngine(observationSettings)
            .decision(app ? app->bundleIdentifier : std::nullopt, context.window ? context.window->url : std::nullopt,
                      context.window ? context.window->title : std::nullopt, app && app->secureInput)
            .isObserve();
    }
    std::optional<ApplicationContext> frontmostApplicationContext() const override { return frontmost; }
    std::optional<KeyboardFocus> keyboardFocusAt(Timestamp) const override { return focus; }
    std::optional<ApplicationContext> activeApplicationContext() const override { return active; }
    std::optional<std::string> activeBundleIdentifier() const override { return activeBundle; }
    void setActiveBundleIdentifier(std::optional<std::string> b) override { activeBundle = std::move(b); }
    Timestamp lastInteractionAt() const override { return lastInteraction; }
    void setLastInteractionAt(Timestamp t) override { lastInteraction = t; }
    std::optional<ScreenPixelRect> productInteractionRegion() const override { return region; }
    void suppressFrontmostApplicationCapture() override {
        ++suppressions;
        if (pipeline) pipeline->flushPendingInteractionWithoutSnapshot();
    }
    void enqueueAccessibilityCapture(std::optional<ApplicationContext> application,
                                     std::optional<ScreenPoint> mouseLocation, bool includeTree,
                                     bool includeEditableValues, uint64_t captureGeneration,
                                     CaptureCompletion completion) override {
        captures.push_back({application, mouseLocation, includeTree, includeEditableValues, captureGeneration});
        auto deliver = [this, captureGeneration, completion = std::move(completion)] {
            if (captureGeneration != generation || !enabled) return;
            completion(screen);
        };
        if (holdCaptures) {
            held.push_back(std::move(deliver));
        } else {
            scheduler.post(std::move(deliver));
        }
    }
    void enqueueKeyCapture(ApplicationContext application, bool includeEditableValues, uint64_t captureGeneration,
                           CaptureCompletion completion) override {
        enqueueAccessibilityCapture(std::move(application), std::nullopt, false, includeEditableValues,
                                    captureGeneration, std::move(completion));
        captures.back().key = true;
    }
    void releaseHeldCaptures() {
        auto pending = std::move(held);
        held.clear();
        for (auto& d : pending) d();
    }
    void scheduleAccessibilityCapture(const AccessibilityCaptureRequest& request, const std::string& source,
                                      std::optional<std::string> expected) override {
        EXPECT_EQ(source, "input");
        scheduled.emplace_back(request, std::move(expected));
    }
    void persist(HistoryEvent event) override { events.push_back(std::move(event)); }

    std::vector<HistoryEventKind> kinds() const {
        std::vector<HistoryEventKind> out;
        for (const auto& e : events) out.push_back(e.kind);
        return out;
    }
};

inline ApplicationContext application(const std::string& bundle, const std::string& name = "App") {
    return ApplicationContext{name, 4242, bundle, false};
}

inline AccessibilityElementContext element(const std::string& role, std::optional<std::string> value = std::nullopt,
                                           std::optional<std::string> identifier = std::nullopt) {
    AccessibilityElementContext e;
    e.role = role;
    e.value = std::move(value);
    e.identifier = std::move(identifier);
    return e;
}

inline CapturedDesktopContext desktop(const std::string& bundle, std::optional<AccessibilityElementContext> target,
                                      const std::string& windowTitle = "Document") {
    CapturedDesktopContext c;
    c.application = application(bundle);
    c.window = WindowContext{windowTitle, std::nullopt, std::nullopt};
    c.target = std::move(target);
    return c;
}

// A focused element of the fake application (process 4242) in window
// "Document": editable and focused unless told otherwise. Every call makes a
// new focus generation.
inline KeyboardFocus focused(const std::string& role, std::optional<std::string> identifier = std::nullopt,
                             bool editable = true, const std::string& windowTitle = "Document") {
    static uint64_t generation = 0;
    KeyboardFocus focus;
    focus.processIdentifier = 4242;
    focus.role = role;
    focus.identifier = std::move(identifier);
    focus.editable = editable;
    focus.focused = true;
    focus.secure = role == "AXSecureTextField";
    focus.terminal = role == "AXTerminal";
    focus.windowTitle = windowTitle;
    focus.generation = ++generation;
    return focus;
}

// A pipeline wired to fake services, with helpers that deliver raw input at
// the current virtual time and let its capture complete.
class InputPipelineFixture : public ::testing::Test {
protected:
    InputPipelineFixture() {
        services.frontmost = application("org.gnome.TextEditor");
        services.screen = desktop("org.gnome.TextEditor", element("AXTextArea", std::nullopt, "editor"));
        services.focus = focused("AXTextArea", "editor");
        services.pipeline = &pipeline;
    }

    Timestamp now() const { return services.clock.now(); }
    void advance(double seconds) { services.scheduler.advance(seconds); }
    void settle() { services.scheduler.runUntilIdle(); }

    void deliver(const RawInputEvent& event) {
        pipeline.handleInput(event);
        settle();
    }
    void key(std::optional<std::string> text, int64_t keyCode = 0, std::vector<std::string> modifiers = {}) {
        deliver(RawInputEvent(RawInputEventKind::keyDown, now(), {500, 500}, 0, keyCode, std::move(text),
                              std::move(modifiers)));
    }
    void typeText(const std::string& letters, double gap = 0.1) {
        for (char c : letters) {
            key(std::string(1, c));
            advance(gap);
        }
    }
    void mouse(RawInputEventKind kind, ScreenPoint at, int64_t clickCount = 1) {
        deliver(RawInputEvent(kind, now(), at, clickCount, 0, std::nullopt, {}));
    }
    void scroll(double dx, double dy, ScreenPoint at = {300, 300}) {
        deliver(RawInputEvent(RawInputEventKind::scrollWheel, now(), at, 0, 0, std::nullopt, {}, dx, dy));
    }

    FakeCaptureServices services;
    InputPipeline pipeline{services};
};

}  // namespace quenby::testing
