#pragma once

// The event mix the capture records, for benchmarks that store or read it:
// bursts of typing, clicks, scrolls, and accessibility captures carrying
// rendered trees of 1-20 KB. Deterministic for a given generator.

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "QuenbyCore/events/HistoryEvent.h"

namespace quenby::bench {

// Lines of a rendered accessibility tree, `bytes` long or a line more.
inline std::string filler(std::mt19937& rng, size_t bytes) {
    static const std::vector<std::string> words = {"AXStaticText",  "AXButton \"发送\"",
                                                   "AXTextField",   "Quarterly report",
                                                   "数据库连接",    "https://example.com/a/b",
                                                   "Inbox (12)",    "AXLink \"文档\"",
                                                   "meeting notes", "value: 1,024",
                                                   "AXRow",         "项目进度",
                                                   "Cancel",        "Save as…"};
    std::string out;
    std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
    while (out.size() < bytes) {
        out += std::string(static_cast<size_t>(rng() % 4) * 2, ' ');
        out += "- " + words[pick(rng)] + " " + words[pick(rng)] + "\n";
    }
    return out;
}

// One event of the mix at `t`.
inline HistoryEvent realisticEvent(std::mt19937& rng, Timestamp t) {
    ApplicationContext app{.name = "Editor", .processIdentifier = 4242, .bundleIdentifier = "org.example.editor"};
    WindowContext window{
        .title = "Quarterly report — 数据库设计", .url = "https://docs.example.com/d/123?x=1", .windowIdentifier = 77};
    AccessibilityElementContext target{.role = "AXTextArea", .title = "Body", .value = filler(rng, 200)};
    const unsigned roll = rng() % 10;
    std::optional<MouseContext> mouse;
    std::optional<KeyboardContext> keyboard;
    std::optional<AccessibilityTreeContext> tree;
    HistoryEventKind kind;
    if (roll < 4) {
        kind = HistoryEventKind::accessibilityChanged;
        const size_t size = 1024 + rng() % (19 * 1024);
        tree = AccessibilityTreeContext{.mode = roll == 0 ? AccessibilityTreeMode::full : AccessibilityTreeMode::diff,
                                        .text = filler(rng, size)};
    } else if (roll < 7) {
        kind = HistoryEventKind::keyboardTextInput;
        keyboard = KeyboardContext{
            .keyCode = 0, .text = "hello 你好 world", .target = target, .inputCount = 14, .startedAt = t, .endedAt = t};
    } else if (roll < 9) {
        kind = HistoryEventKind::mouseClick;
        mouse = MouseContext{.button = "left", .clickCount = 1, .x = 120.5, .y = 640.25, .target = target};
    } else {
        kind = HistoryEventKind::mouseScroll;
        mouse = MouseContext{.button = "none",
                             .x = 10,
                             .y = 20,
                             .deltaX = 0,
                             .deltaY = -120.5,
                             .eventCount = 9,
                             .startedAt = t,
                             .endedAt = t};
    }
    return HistoryEvent(Uuid::random(), t, kind, app, window, mouse, keyboard, std::nullopt, tree, std::nullopt);
}

}  // namespace quenby::bench
