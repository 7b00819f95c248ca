#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuenbyCore/events/HistoryEvent.h"

namespace quenby {
namespace {

const Uuid kEventID = *Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
const Uuid kSessionID = *Uuid::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
// 2025-03-01T09:30:00Z
const Timestamp kWhole = Timestamp::fromWholeUnixSeconds(1740821400);

HistoryEvent minimalEvent(HistoryEventKind kind, Timestamp at = kWhole) {
    return HistoryEvent(kEventID, at, kind, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt);
}

AccessibilityElementContext element() {
    return AccessibilityElementContext{"AXButton", "AXSubrole", "Send", "sends it", "v", "type here", "send-id", false};
}

HistoryEvent fullEvent() {
    ApplicationContext app{"Browser", 4242, "org.mozilla.firefox", true};
    WindowContext window{"Inbox", "https://mail.example.com/inbox?a=1", 77u};
    MouseContext mouse{"left", 2,      {"command", "shift"},   10.5, -3.25, element(), 1.5, -2,
                       3,      kWhole, kWhole.addingSeconds(2)};
    KeyboardContext keyboard{-36, "héllo\n世界", {}, element(), 5, kWhole, kWhole.addingSeconds(1)};
    SelectionContext selection{"selected", element()};
    AccessibilityTreeContext tree{
        AccessibilityTreeContext::Mode::partial, "+ AXButton Send",
        AccessibilityCaptureCoverage{kSessionID, 2, 512, 1024, 12, 998, false,
                                     AccessibilityCaptureCoverage::CutoffReason::nodeQuantum}};
    return HistoryEvent(kEventID, kWhole, HistoryEventKind::accessibilityChanged, app, window, mouse, keyboard,
                        selection, tree, "AX trigger: window_settled; source: test");
}

TEST(HistoryEventTest, MinimalEventEncodesToExactlyItsFourKeysInSortedOrder) {
    EXPECT_EQ(encodeJSON(minimalEvent(HistoryEventKind::mouseClick)),
              R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","kind":"mouse.click","schemaVersion":4,)"
              R"("timestamp":"2025-03-01T09:30:00Z"})");
}

TEST(HistoryEventTest, FractionOfASecondIsDroppedAndReadsBackAsTheWholeSecond) {
    const auto event = minimalEvent(HistoryEventKind::diagnostic, kWhole.addingSeconds(0.75));
    const std::string text = encodeJSON(event);
    EXPECT_NE(text.find(R"("timestamp":"2025-03-01T09:30:00Z")"), std::string::npos) << text;
    EXPECT_EQ(decodeJSON<HistoryEvent>(text).timestamp, kWhole);
}

TEST(HistoryEventTest, FullEventRoundTripsAndEncodesDeterministically) {
    const auto event = fullEvent();
    const std::string once = encodeJSON(event);
    EXPECT_EQ(once, encodeJSON(fullEvent()));
    EXPECT_EQ(once.find('\n'), std::string::npos);  // one event is one line
    EXPECT_NE(once.find("https://mail.example.com/inbox"), std::string::npos) << "slashes must stay unescaped";
    const auto back = decodeJSON<HistoryEvent>(once);
    EXPECT_EQ(back, event);
    EXPECT_EQ(encodeJSON(back), once);
}

TEST(HistoryEventTest, ContextsEncodeWithSortedKeysAndWithoutAbsentOptionals) {
    MouseContext mouse{"right",      1,           {}, 3, 4, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt};
    EXPECT_EQ(encodeJSON(mouse), R"({"button":"right","clickCount":1,"modifiers":[],"x":3,"y":4})");
    AccessibilityCaptureCoverage coverage{
        kSessionID, 1, 2, 3, 4, 5, true, AccessibilityCaptureCoverage::CutoffReason::hardCharacterLimit};
    EXPECT_EQ(encodeJSON(coverage),
              R"({"cutoffReason":"hard_character_limit","elapsedMilliseconds":5,"isComplete":true,)"
              R"("remainingFrontier":4,"sequence":1,"sessionID":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8",)"
              R"("totalVisitedNodes":3,"visitedNodes":2})");
    EXPECT_EQ(encodeJSON(ApplicationContext{}), R"({"secureInput":false})");
}

TEST(HistoryEventTest, EveryEnumerationRawValueRoundTrips) {
    const std::vector<std::string> kinds = {"application.activated",
                                            "window.changed",
                                            "mouse.click",
                                            "mouse.context_menu",
                                            "mouse.drag",
                                            "mouse.scroll",
                                            "keyboard.input",
                                            "keyboard.text_input",
                                            "keyboard.submit",
                                            "keyboard.newline",
                                            "keyboard.ime_confirm",
                                            "keyboard.shortcut",
                                            "selection.changed",
                                            "accessibility.changed",
                                            "diagnostic"};
    ASSERT_EQ(allHistoryEventKinds().size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        const auto kind = allHistoryEventKinds()[i];
        EXPECT_EQ(rawValue(kind), kinds[i]);
        EXPECT_EQ(HistoryEventKindFromRaw(kinds[i]), kind);
        EXPECT_EQ(decodeJSON<HistoryEvent>(encodeJSON(minimalEvent(kind))).kind, kind);
    }
    EXPECT_EQ(HistoryEventKindFromRaw("keyboard.typing"), std::nullopt);

    for (const auto& [mode, raw] : AccessibilityTreeModeRawValues()) {
        AccessibilityTreeContext tree{mode, "t", std::nullopt};
        EXPECT_EQ(decodeJSON<AccessibilityTreeContext>(encodeJSON(tree)), tree) << raw;
    }
    std::vector<std::string> reasons;
    for (const auto& [reason, raw] : AccessibilityCaptureCutoffReasonRawValues()) {
        reasons.push_back(raw);
        AccessibilityCaptureCoverage coverage{kSessionID, 0, 0, 0, 0, 0, false, reason};
        EXPECT_EQ(decodeJSON<AccessibilityCaptureCoverage>(encodeJSON(coverage)), coverage) << raw;
    }
    EXPECT_EQ(reasons, (std::vector<std::string>{"complete", "node_quantum", "character_quantum", "time_quantum",
                                                 "hard_node_limit", "hard_character_limit", "hard_depth_limit"}));
}

TEST(HistoryEventTest, ConstructorSetsTheCurrentSchemaVersion) {
    EXPECT_EQ(HistoryEvent::currentSchemaVersion, 4);
    EXPECT_EQ(minimalEvent(HistoryEventKind::diagnostic).schemaVersion, 4);
}

// A minimal line with id and schema version, plus `fields`, for decode tables.
std::string eventLine(const std::string& fields) {
    return R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","schemaVersion":4,)" + fields + "}";
}

TEST(HistoryEventTest, DecodingAcceptsWhatTheModelAllows) {
    struct Case {
        const char* name;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"explicit nulls for optionals",
         eventLine(R"("kind":"diagnostic","timestamp":"2025-03-01T09:30:00Z","application":null,"diagnostic":null)")},
        {"extra keys ignored", eventLine(R"("kind":"diagnostic","timestamp":"2025-03-01T09:30:00Z","future":{"x":1})")},
        {"empty modifiers", eventLine(R"("kind":"mouse.click","timestamp":"2025-03-01T09:30:00Z",)"
                                      R"("mouse":{"button":"left","clickCount":1,"modifiers":[],"x":0,"y":0})")},
        {"any kind with any context", eventLine(R"("kind":"diagnostic","timestamp":"2025-03-01T09:30:00Z",)"
                                                R"("keyboard":{"keyCode":36,"modifiers":["command"]},"selection":{})")},
        {"offset date", eventLine(R"("kind":"diagnostic","timestamp":"2025-03-01T10:30:00+01:00")")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryEvent event;
        ASSERT_NO_THROW(event = decodeJSON<HistoryEvent>(c.line));
        EXPECT_EQ(event.timestamp, kWhole);
        EXPECT_EQ(event.id, kEventID);
    }
}

TEST(HistoryEventTest, OlderSchemaVersionDecodesAndIsKept) {
    const auto event = decodeJSON<HistoryEvent>(
        R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","schemaVersion":3,"kind":"window.changed",)"
        R"("timestamp":"2025-03-01T09:30:00Z","window":{"title":"Old"}})");
    EXPECT_EQ(event.schemaVersion, 3);
    EXPECT_EQ(event.displayTitle(), "Window: Old");
    EXPECT_NE(encodeJSON(event).find(R"("schemaVersion":3)"), std::string::npos);
}

TEST(HistoryEventTest, DecodingRejectsInvalidRecords) {
    const std::string ts = R"("timestamp":"2025-03-01T09:30:00Z")";
    struct Case {
        const char* name;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"unknown kind", eventLine(R"("kind":"keyboard.typing",)" + ts)},
        {"kind in other case", eventLine(R"("kind":"Diagnostic",)" + ts)},
        {"missing kind", eventLine(ts)},
        {"missing timestamp", eventLine(R"("kind":"diagnostic")")},
        {"missing id", R"({"schemaVersion":4,"kind":"diagnostic",)" + ts + "}"},
        {"missing schemaVersion", R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","kind":"diagnostic",)" + ts + "}"},
        {"schemaVersion as text", R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","schemaVersion":"4",)"
                                  R"("kind":"diagnostic",)" +
                                      ts + "}"},
        {"fractional date", eventLine(R"("kind":"diagnostic","timestamp":"2025-03-01T09:30:00.750Z")")},
        {"date without zone", eventLine(R"("kind":"diagnostic","timestamp":"2025-03-01T09:30:00")")},
        {"numeric date", eventLine(R"("kind":"diagnostic","timestamp":762514200)")},
        {"bad id", R"({"id":"not-a-uuid","schemaVersion":4,"kind":"diagnostic",)" + ts + "}"},
        {"mouse without modifiers",
         eventLine(R"("kind":"mouse.click",)" + ts + R"(,"mouse":{"button":"left","clickCount":1,"x":0,"y":0})")},
        {"mouse x as text", eventLine(R"("kind":"mouse.click",)" + ts +
                                      R"(,"mouse":{"button":"left","clickCount":1,"modifiers":[],"x":"0","y":0})")},
        {"application without secureInput",
         eventLine(R"("kind":"diagnostic",)" + ts + R"(,"application":{"name":"A"})")},
        {"element without isSecureTextField",
         eventLine(R"("kind":"diagnostic",)" + ts + R"(,"selection":{"target":{"role":"AXTextField"}})")},
        {"keyboard without keyCode", eventLine(R"("kind":"diagnostic",)" + ts + R"(,"keyboard":{"modifiers":[]})")},
        {"fractional date in a context",
         eventLine(R"("kind":"diagnostic",)" + ts +
                   R"(,"keyboard":{"keyCode":1,"modifiers":[],"startedAt":"2025-03-01T09:30:00.5Z"})")},
        {"unknown mode", eventLine(R"("kind":"diagnostic",)" + ts + R"(,"accessibility":{"mode":"tree","text":""})")},
        {"tree without text", eventLine(R"("kind":"diagnostic",)" + ts + R"(,"accessibility":{"mode":"full"})")},
        {"unknown cutoff reason",
         eventLine(R"("kind":"diagnostic",)" + ts +
                   R"(,"accessibility":{"mode":"diff","text":"","coverage":{"sessionID":)"
                   R"("6BA7B810-9DAD-11D1-80B4-00C04FD430C8","sequence":0,"visitedNodes":0,"totalVisitedNodes":0,)"
                   R"("remainingFrontier":0,"elapsedMilliseconds":0,"isComplete":true,"cutoffReason":"done"}})")},
        {"coverage missing isComplete",
         eventLine(R"("kind":"diagnostic",)" + ts +
                   R"(,"accessibility":{"mode":"diff","text":"","coverage":{"sessionID":)"
                   R"("6BA7B810-9DAD-11D1-80B4-00C04FD430C8","sequence":0,"visitedNodes":0,"totalVisitedNodes":0,)"
                   R"("remainingFrontier":0,"elapsedMilliseconds":0,"cutoffReason":"complete"}})")},
        {"process identifier out of range",
         eventLine(R"("kind":"diagnostic",)" + ts +
                   R"(,"application":{"secureInput":false,"processIdentifier":4294967296})")},
        {"negative window identifier",
         eventLine(R"("kind":"diagnostic",)" + ts + R"(,"window":{"windowIdentifier":-1})")},
        {"not an object", "[1,2]"},
        {"context not an object", eventLine(R"("kind":"diagnostic",)" + ts + R"(,"window":"Inbox")")},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(decodeJSON<HistoryEvent>(c.line), DecodingError) << c.name;
    }
}

TEST(HistoryEventTest, NonFiniteCoordinatesMakeEncodingThrow) {
    auto event = fullEvent();
    event.mouse->x = std::numeric_limits<double>::infinity();
    EXPECT_THROW(encodeJSON(event), EncodingError);
    event = fullEvent();
    event.mouse->deltaY = std::nan("");
    EXPECT_THROW(encodeJSON(event), EncodingError);
}

TEST(HistoryEventTest, EqualityComparesEveryField) {
    const auto base = fullEvent();
    auto changed = base;
    changed.keyboard->target->isSecureTextField = true;
    EXPECT_NE(base, changed);
    changed = base;
    changed.timestamp = base.timestamp.addingSeconds(0.001);
    EXPECT_NE(base, changed);
    changed = base;
    changed.mouse->modifiers = {"shift", "command"};
    EXPECT_NE(base, changed);
    changed = base;
    changed.diagnostic.reset();
    EXPECT_NE(base, changed);
    EXPECT_EQ(base, fullEvent());
}

TEST(HistoryEventTest, DisplayTitle) {
    using K = HistoryEventKind;
    auto target = [](std::optional<std::string> title, std::optional<std::string> description,
                     std::optional<std::string> role) {
        AccessibilityElementContext e;
        e.title = std::move(title);
        e.elementDescription = std::move(description);
        e.role = std::move(role);
        return e;
    };
    auto withMouse = [](K kind, std::optional<AccessibilityElementContext> t) {
        auto e = minimalEvent(kind);
        e.mouse = MouseContext{"left", 1, {}, 0, 0, std::move(t), {}, {}, {}, {}, {}};
        return e;
    };
    auto withKeyboard = [](K kind, std::optional<AccessibilityElementContext> t) {
        auto e = minimalEvent(kind);
        e.keyboard = KeyboardContext{36, {}, {}, std::move(t), {}, {}, {}};
        return e;
    };
    auto with = [](K kind, auto&& edit) {
        auto e = minimalEvent(kind);
        edit(e);
        return e;
    };
    struct Case {
        HistoryEvent event;
        std::string title;
    };
    const std::vector<Case> cases = {
        {with(K::applicationActivated,
              [](auto& e) {
                  e.application = ApplicationContext{"Mail", {}, {}, false};
              }),
         "Activated Mail"},
        {with(K::applicationActivated, [](auto& e) { e.application = ApplicationContext{}; }), "Activated application"},
        {minimalEvent(K::applicationActivated), "Activated application"},
        {with(K::windowChanged,
              [](auto& e) {
                  e.window = WindowContext{"Inbox", {}, {}};
              }),
         "Window: Inbox"},
        {with(K::windowChanged,
              [](auto& e) {
                  e.window = WindowContext{"", {}, {}};
              }),
         "Window: "},
        {with(K::windowChanged, [](auto& e) { e.window = WindowContext{}; }), "Window changed"},
        {withMouse(K::mouseClick, target("Send", "desc", "AXButton")), "mouse.click: Send"},
        {withMouse(K::mouseDrag, target({}, "desc", "AXButton")), "mouse.drag: desc"},
        {withMouse(K::mouseDrag, target({}, {}, "AXButton")), "mouse.drag: AXButton"},
        {withMouse(K::mouseScroll, target({}, {}, {})), "mouse.scroll"},
        {withMouse(K::mouseContextMenu, std::nullopt), "mouse.context_menu"},
        {minimalEvent(K::mouseClick), "mouse.click"},
        {withKeyboard(K::keyboardTextInput, target("Message", {}, {})), "keyboard.text_input: Message"},
        {withKeyboard(K::keyboardSubmit, target({}, "desc", "AXTextField")), "keyboard.submit"},
        {withKeyboard(K::keyboardShortcut, std::nullopt), "keyboard.shortcut"},
        {minimalEvent(K::keyboardIMEConfirm), "keyboard.ime_confirm"},
        {with(K::selectionChanged,
              [](auto& e) {
                  e.selection = SelectionContext{"选中的文字", {}};
              }),
         "Selected: 选中的文字"},
        {with(K::selectionChanged, [](auto& e) { e.selection = SelectionContext{}; }), "selection.changed"},
        {with(K::accessibilityChanged, [](auto& e) { e.diagnostic = "note"; }), "Interface changed"},
        {with(K::diagnostic, [](auto& e) { e.diagnostic = "disk full"; }), "disk full"},
        {minimalEvent(K::diagnostic), "Diagnostic"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.event.displayTitle(), c.title) << rawValue(c.event.kind);
}

}  // namespace
}  // namespace quenby
