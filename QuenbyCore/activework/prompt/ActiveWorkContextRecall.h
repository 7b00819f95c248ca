#pragma once

// Older memories worth showing with an active-work request: short cue texts
// are taken from the memories to process and from a rotating subset of the
// previous work items, every eligible catalog memory is ranked by the weighted
// share of a cue's terms it holds (rare terms weigh more), and up to 24
// memories are returned with the texts searched with, which also steer the
// excerpts of the prompt. Pure; thread-safe.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

struct ActiveWorkContextRecall {
    static constexpr size_t maximumCuesPerMemory = 7;  // after its title
    static constexpr size_t maximumCueCharacters = 480;
    static constexpr size_t minimumSentenceCharacters = 6;
    static constexpr size_t maximumCues = 48;
    static constexpr size_t maximumItems = 8;
    static constexpr size_t maximumItemsByOverlap = 4;
    static constexpr size_t minimumItemOverlap = 2;
    static constexpr size_t rotationStep = 8;  // items per inference generation
    static constexpr double minimumScore = 0.32;
    static constexpr double nearBestShare = 0.9;
    static constexpr size_t maximumMemories = 24;

    struct Selection {
        std::vector<MemoryResource> memories;   // in rank order, none of the pending ones
        std::vector<std::string> contextTitles;  // the cue texts, then the item texts

        friend bool operator==(const Selection&, const Selection&) = default;
    };

    // The recall for a refresh that processes `pending` against the stored
    // `previous` snapshot: catalog memories made and ended by `now` that the
    // pending memories roll up, or that match a cue or a chosen item's text,
    // or that a chosen item cites. Empty when no text has a term.
    static Selection select(const std::vector<MemoryResource>& pending,
                            const std::optional<ActiveWorkSnapshot>& previous,
                            const std::vector<MemoryResource>& catalog, Timestamp now);

    // Position by position across the lists, in list order, until `limit`
    // elements are taken.
    template <class T>
    static std::vector<T> interleave(const std::vector<std::vector<T>>& lists,
                                     size_t limit = std::numeric_limits<size_t>::max());

    // "word:" and each lower-case ASCII token of three or more (or a run of
    // three or more digits); "han:" and each pair of adjacent Han characters.
    static std::set<std::string> terms(std::string_view text);

    // The memory's title, then up to 7 of its headings and sentences taken
    // alternately; each cut to 480 characters.
    static std::vector<std::string> cues(const MemoryResource& memory);
};

template <class T>
std::vector<T> ActiveWorkContextRecall::interleave(const std::vector<std::vector<T>>& lists, size_t limit) {
    std::vector<T> out;
    size_t longest = 0;
    for (const auto& list : lists) longest = std::max(longest, list.size());
    for (size_t i = 0; i < longest; ++i) {
        for (const auto& list : lists) {
            if (i >= list.size()) continue;
            if (out.size() >= limit) return out;
            out.push_back(list[i]);
        }
    }
    return out;
}

}  // namespace quenby
