#pragma once

// The previous snapshot as the active-work agent sees it in an incremental
// request: one compact JSON array, one object per work item with what the
// agent needs to continue the item (key, title, status, milestone, dates,
// cited memories with their windows, latest observation quotes, goal and its
// revision) and none of the user-side bookkeeping. Pure; thread-safe.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"

namespace quenby {

struct ActiveWorkIncrementalPrompt {
    // Told to the agent when the items cannot be encoded.
    static constexpr const char* unavailableText = "(unavailable; do not infer completion)";

    // Every item in the snapshot's order, keys sorted, absent optionals left
    // out, times in whole seconds UTC, identifiers upper case, "<" and ">"
    // written as \u003c and \u003e; legacy statuses shown as "progressing".
    // `unavailableText` on an encoding failure. Never throws.
    static std::string previous(const ActiveWorkSnapshot& snapshot);

    // The same rendering made smaller step by step, so a snapshot that keeps
    // growing still leaves room in the prompt:
    //  - the observation quotes share `quoteCharacters`, given to the newest
    //    first; the one that reaches the end of it is cut at a character
    //    boundary with "…", later ones are shown by their source alone;
    //  - the `reduced` oldest and least active items show only their key,
    //    title and status;
    //  - the `dropped` oldest and least active items are left out.
    // Each item is encoded once; texts and counts of any step are then cheap.
    class Bounded {
    public:
        static constexpr size_t unlimited = std::numeric_limits<size_t>::max();

        Bounded(const ActiveWorkSnapshot& snapshot, size_t quoteCharacters);

        size_t itemCount() const { return full_.size(); }
        // The array text; `unavailableText` when an item could not be encoded.
        std::string text(size_t reduced, size_t dropped) const;
        // Characters (grapheme clusters) of text(reduced, dropped), counted
        // piecewise: never below the count of the joined text.
        int64_t characters(size_t reduced, size_t dropped) const;
        // The keys of the items still shown in full.
        std::set<std::string> fullKeys(size_t reduced, size_t dropped) const { return keys(reduced, dropped, false); }
        // The keys of the items shown in full or in short.
        std::set<std::string> shownKeys(size_t reduced, size_t dropped) const { return keys(reduced, dropped, true); }

    private:
        struct Piece {
            std::string text;
            int64_t characters = 0;
        };
        enum class Form { full, reduced, dropped };
        Form form(size_t index, size_t reduced, size_t dropped) const;
        std::set<std::string> keys(size_t reduced, size_t dropped, bool inShort) const;

        bool failed_ = false;
        std::vector<std::string> keys_;
        std::vector<Piece> full_;
        std::vector<Piece> reduced_;
        std::vector<size_t> rank_;  // each item's place in the order of reduction, oldest first
    };
};

}  // namespace quenby
