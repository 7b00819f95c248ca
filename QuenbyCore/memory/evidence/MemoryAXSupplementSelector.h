#pragma once

// Adds partial Accessibility excerpts to context-packed baseline evidence:
// the window's full tree texts are cut into small excerpts of meaningful
// lines, each scored by the on-screen text it adds that the baseline does not
// show yet, and the best are merged into the timeline as records marked
// "additional_ax_fragment", within the remaining budgets. Pure functions;
// thread-safe; nothing here throws.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/memory/evidence/EvidenceText.h"

namespace quenby {

class MemoryAXSupplementSelector {
public:
    using FieldFunction = std::function<EvidenceFields(const HistoryEvent&)>;

    struct SourceLine {
        int64_t index = 0;  // among the non-empty lines of one tree text
        std::string text;
    };

    struct Candidate {
        EvidenceFields fields;  // the fragment record
        int64_t encodedCost = 0;
        std::set<int64_t> lineIDs;
        std::string time;
        int64_t ordinal = 0;
    };

    // \b(role|value|title|description)="((?:\\.|[^"\\])*)"
    static const std::string& attributePattern();

    // Lines per excerpt chunk and the character ceiling of a chunk.
    static constexpr size_t maximumChunkLines = 6;
    static constexpr size_t maximumChunkCharacters = 1200;
    static constexpr int64_t maximumLineWeight = 240;

    // The baseline packed with its own definitions, plus the chosen fragments
    // merged by time, when that stays within both limits; else the packed
    // baseline.
    static std::string select(const std::vector<EvidenceFields>& baseline, const std::vector<HistoryEvent>& events,
                              int64_t maxEvents, int64_t maxCharacters, const FieldFunction& fullFields);

    // A line with a non-empty value, title or description (tried in this order).
    static bool isSemantic(std::string_view line);
    // The quoted attributes of a line (raw text, escapes kept); empty values
    // skipped, later occurrences win.
    static EvidenceFields attributes(std::string_view line);
};

}  // namespace quenby
