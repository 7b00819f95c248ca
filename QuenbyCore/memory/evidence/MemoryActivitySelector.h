#pragma once

// The "balanced" choice of a window's events for the ACTIVITY block: every
// minute and every kind of evidence (on screen, typed or selected, where the
// user was) gets a share of the event and character budgets, spread over the
// minute, and a record that is too long is shortened in a marked way instead
// of being dropped. Pure functions; thread-safe; nothing here throws.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/memory/evidence/EvidenceText.h"

namespace quenby {

class MemoryActivitySelector {
public:
    using FieldFunction = std::function<EvidenceFields(const HistoryEvent&)>;

    enum class Family { interface = 0, input = 1, context = 2 };

    // One event with its record and full record line.
    struct Candidate {
        const HistoryEvent* event = nullptr;  // borrowed from the caller's list
        EvidenceFields fields;
        std::string full;
    };

    // "accessibility", "editor_value", "typed_text", "selected_text", "diagnostic".
    static const std::vector<std::string>& contentKeys();
    // "\n[... omitted source text ...]\n" (31 characters).
    static const std::string& omissionMarker();

    // The chosen record lines in time order, joined by "\n"; at most maxEvents
    // lines and at most maxCharacters - 1 characters. "" for a limit below 1.
    static std::string select(const std::vector<HistoryEvent>& events, Timestamp startedAt, int64_t maxEvents,
                              int64_t maxCharacters, const FieldFunction& fields);

    // The record line of a record.
    static std::string encode(const EvidenceFields& record);
    // interface: a non-empty tree text; input: typing, shortcut or selection
    // kinds; context: everything else.
    static Family family(const HistoryEvent& event);
    // The group's positions in the order first, last, middle, quarters, ...
    static std::vector<size_t> spread(const std::vector<size_t>& positions);
    // The full line when it fits, else the record with its content fields
    // shortened and the truncation fields added, within `limit` characters;
    // nullopt when no such line exists.
    static std::optional<std::string> render(const Candidate& candidate, int64_t limit);
};

}  // namespace quenby
