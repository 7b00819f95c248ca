#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuenbyCore/capture/AdaptiveAccessibilityCapturePolicy.h"

namespace quenby {
namespace {

using Policy = AdaptiveAccessibilityCapturePolicy;
using Reason = AccessibilityCaptureReason;
using Request = AccessibilityCaptureRequest;
using Cutoff = AccessibilityCaptureCoverage::CutoffReason;

TEST(AdaptiveAccessibilityCapturePolicyTest, EveryReasonHasItsRawValueAndDelay) {
    struct Case {
        Reason reason;
        const char* raw;
        double delay;
    };
    const std::vector<Case> cases = {
        {Reason::applicationSettled, "application_settled", 0.45},
        {Reason::windowSettled, "window_settled", 0.35},
        {Reason::focusSettled, "focus_settled", 0.25},
        {Reason::selectionSettled, "selection_settled", 0.15},
        {Reason::valueSettled, "value_settled", 0.8},
        {Reason::navigationSettled, "navigation_settled", 0.45},
        {Reason::notificationSettled, "notification_settled", 0.3},
        {Reason::clickSettled, "click_settled", 0.45},
        {Reason::dragSettled, "drag_settled", 0.7},
        {Reason::scrollSettled, "scroll_settled", 0.4},
        {Reason::layoutSettled, "layout_settled", 0.4},
        {Reason::typingSettled, "typing_settled", 0.85},
        {Reason::submitSettled, "submit_settled", 0.4},
        {Reason::asyncResultSettled, "async_result_settled", 1.6},
        {Reason::shortcutSettled, "shortcut_settled", 0.55},
        {Reason::activeHeartbeat, "active_heartbeat", 0},
        {Reason::continuation, "continuation", 0.05},
    };
    ASSERT_EQ(AccessibilityCaptureReasonRawValues().size(), 17u);
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(AccessibilityCaptureReasonRawValues()[i].first, c.reason);  // declaration order
        EXPECT_STREQ(rawValue(c.reason), c.raw);
        EXPECT_EQ(AccessibilityCaptureReasonFromRaw(c.raw), c.reason);
        EXPECT_DOUBLE_EQ(Policy::delay(c.reason), c.delay);
    }
    for (const char* bad : {"", "Continuation", "typing", "window_settled "})
        EXPECT_EQ(AccessibilityCaptureReasonFromRaw(bad), std::nullopt) << bad;
    EXPECT_DOUBLE_EQ(Policy::minimumCaptureInterval, 0.55);
    EXPECT_DOUBLE_EQ(Policy::typingPauseDelay, 0.85);
}

TEST(AdaptiveAccessibilityCapturePolicyTest, NotificationTableFirstMatchWins) {
    struct Case {
        const char* name;
        Request request;
    };
    const Case cases[] = {
        {"AXFocusedWindowChanged", {Reason::windowSettled, 0.35}},
        {"AXWindowCreated", {Reason::windowSettled, 0.35}},
        {"AXFocusedUIElementChanged", {Reason::focusSettled, 0.25}},
        {"AXSelectedTextChanged", {Reason::selectionSettled, 0.15}},
        {"AXSelectedChildrenChanged", {Reason::selectionSettled, 0.15}},
        {"AXValueChanged", {Reason::valueSettled, 0.8}},
        {"AXCreated", {Reason::layoutSettled, 0.4}},
        {"AXSelectedRowsChanged", {Reason::layoutSettled, 0.4}},
        {"AXSelectedColumnsChanged", {Reason::layoutSettled, 0.4}},
        {"AXRowCountChanged", {Reason::layoutSettled, 0.4}},
        {"AXLayoutChanged", {Reason::layoutSettled, 0.4}},
        {"AXMenuOpened", {Reason::layoutSettled, 0.4}},
        {"AXMenuClosed", {Reason::layoutSettled, 0.4}},
        {"AXUIElementDestroyed", {Reason::layoutSettled, 0.4}},
        {"AXMoved", {Reason::layoutSettled, 0.4}},
        {"AXResized", {Reason::layoutSettled, 0.4}},
        {"AXTitleChanged", {Reason::navigationSettled, 0.45}},
        {"AXDocumentChanged", {Reason::navigationSettled, 0.45}},
        {"AXAnnouncementRequested", {Reason::notificationSettled, 0.3}},
        {"axvaluechanged", {Reason::notificationSettled, 0.3}},  // case-sensitive
        {"", {Reason::notificationSettled, 0.3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Policy::request(c.name), c.request);
    }
}

TEST(AdaptiveAccessibilityCapturePolicyTest, InputTable) {
    using Kind = RawInputEventKind;
    struct Case {
        const char* name;
        Kind kind;
        int64_t keyCode;
        std::vector<std::string> modifiers;
        std::vector<Request> requests;
    };
    const std::vector<Case> cases = {
        {"left down", Kind::leftMouseDown, 0, {}, {}},
        {"right down", Kind::rightMouseDown, 0, {}, {}},
        {"other down", Kind::otherMouseDown, 0, {}, {}},
        {"left up: click and drag side by side", Kind::leftMouseUp, 0, {}, {{Reason::clickSettled, 0.45}, {Reason::dragSettled, 0.7}}},
        {"dragged", Kind::leftMouseDragged, 0, {}, {{Reason::dragSettled, 0.45}}},
        {"scroll", Kind::scrollWheel, 0, {}, {{Reason::scrollSettled, 0.4}}},
        {"return", Kind::keyDown, 36, {}, {{Reason::submitSettled, 0.4}, {Reason::asyncResultSettled, 1.6}}},
        {"command return is still submit", Kind::keyDown, 36, {"command"}, {{Reason::submitSettled, 0.4}, {Reason::asyncResultSettled, 1.6}}},
        {"keypad enter", Kind::keyDown, 76, {"shift"}, {{Reason::submitSettled, 0.4}, {Reason::asyncResultSettled, 1.6}}},
        {"command key", Kind::keyDown, 8, {"command"}, {{Reason::shortcutSettled, 0.55}}},
        {"control key", Kind::keyDown, 8, {"shift", "control"}, {{Reason::shortcutSettled, 0.55}}},
        {"option key", Kind::keyDown, 8, {"option"}, {{Reason::shortcutSettled, 0.55}}},
        {"shift only is typing", Kind::keyDown, 0, {"shift"}, {{Reason::typingSettled, 0.85}}},
        {"function only is typing", Kind::keyDown, 0, {"function"}, {{Reason::typingSettled, 0.85}}},
        {"names compare exactly", Kind::keyDown, 0, {"Command"}, {{Reason::typingSettled, 0.85}}},
        {"plain key", Kind::keyDown, 0, {}, {{Reason::typingSettled, 0.85}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Policy::requests(c.kind, c.keyCode, c.modifiers), c.requests);
    }
}

TEST(AdaptiveAccessibilityCapturePolicyTest, ContinuationOnlyAfterChunkBudgets) {
    struct Case {
        Cutoff reason;
        bool complete;
        int64_t remaining;
        bool continues;
    };
    const Case cases[] = {
        {Cutoff::nodeQuantum, false, 5, true},       {Cutoff::characterQuantum, false, 1, true},
        {Cutoff::timeQuantum, false, 100, true},     {Cutoff::nodeQuantum, false, 0, false},
        {Cutoff::nodeQuantum, true, 5, false},       {Cutoff::complete, true, 0, false},
        {Cutoff::hardNodeLimit, false, 7, false},    {Cutoff::hardCharacterLimit, false, 3, false},
        {Cutoff::hardDepthLimit, false, 2, false},
    };
    EXPECT_EQ(Policy::continuationRequest(std::nullopt), std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.reason));
        AccessibilityCaptureCoverage coverage;
        coverage.cutoffReason = c.reason;
        coverage.isComplete = c.complete;
        coverage.remainingFrontier = c.remaining;
        auto r = Policy::continuationRequest(coverage);
        if (c.continues) {
            EXPECT_EQ(r, (Request{Reason::continuation, 0.05}));
        } else {
            EXPECT_EQ(r, std::nullopt);
        }
    }
}

TEST(AdaptiveAccessibilityCapturePolicyTest, HeartbeatIntervalTable) {
    struct Case {
        std::optional<std::string> bundle;
        double since;
        double interval;
    };
    const Case cases[] = {
        {"com.apple.Terminal", 10, 3.0},  {"com.apple.Terminal", 45, 12.0}, {"com.apple.Terminal", 30, 12.0},
        {"org.gnome.Terminal", 0, 3.0},   {"com.googlecode.iTerm2", 29.9, 3.0}, {"dev.warp.Warp", 5, 3.0},
        {"us.zoom.xos", 5, 3.0},          {"com.example.Meeting", 5, 3.0},  {"com.apple.FaceTime", 100, 12.0},
        {"org.example.Mail", 10, 1.5},    {"org.example.Mail", 30, 4.0},    {"org.example.Mail", 45, 4.0},
        {"org.example.Mail", 90, 12.0},   {"org.example.Mail", 100, 12.0},  {std::nullopt, 10, 1.5},
        {std::nullopt, 89.99, 4.0},       {std::nullopt, 1000, 12.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundle.value_or("-") + " " + std::to_string(c.since));
        EXPECT_DOUBLE_EQ(Policy::heartbeatInterval(c.bundle, c.since), c.interval);
    }
}

}  // namespace
}  // namespace quenby
