#pragma once

// Builders for the evidence tests: events with fixed identifiers and times.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "support/SourcePath.h"

namespace quenby::evidence_testing {

// A fixed identifier whose last group is `n`.
inline Uuid uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *Uuid::parse(text);
}

// 2024-05-01T09:00:00Z plus `seconds`.
inline Timestamp at(double seconds) { return Timestamp::fromUnixSeconds(1714554000.0 + seconds); }

inline HistoryEvent event(int n, double seconds, HistoryEventKind kind) {
    HistoryEvent e;
    e.id = uuid(n);
    e.timestamp = at(seconds);
    e.kind = kind;
    return e;
}

inline ApplicationContext app(const std::string& name, const std::string& bundle) {
    ApplicationContext a;
    a.name = name;
    a.bundleIdentifier = bundle;
    return a;
}

inline WindowContext window(const std::string& title, std::optional<std::string> url = std::nullopt,
                            std::optional<uint32_t> id = std::nullopt) {
    WindowContext w;
    w.title = title;
    w.url = std::move(url);
    w.windowIdentifier = id;
    return w;
}

inline AccessibilityTreeContext tree(const std::string& text,
                                     AccessibilityTreeMode mode = AccessibilityTreeMode::full) {
    AccessibilityTreeContext t;
    t.mode = mode;
    t.text = text;
    return t;
}

inline std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

inline std::filesystem::path goldenPath(const std::string& name) {
    return quenby::testing::fixturesFolder() /
           "memory-evidence" / name;
}

// The golden text, or "" when the file is missing. With QUENBY_UPDATE_GOLDEN
// set the actual text is written first.
inline std::string golden(const std::string& name, const std::string& actual) {
    const auto path = goldenPath(name);
    if (std::getenv("QUENBY_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << actual;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace quenby::evidence_testing
