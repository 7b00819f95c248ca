#pragma once

// The memory text the active-work prompt shows: the recording summary whole
// when it fits, else the complete lines nearest the item titles; and the
// earlier memories related to item titles. Pure.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

struct ActiveWorkEvidenceExcerpt {
    static constexpr double relatedThreshold = 0.35;

    // `budget` in characters; a line is never cut.
    static std::string body(const MemoryResource& memory, const std::vector<std::string>& titles, size_t budget);
    // One group per title, in title order: at most the first two memories
    // that share enough of the title.
    static std::vector<std::vector<MemoryResource>> related(const std::vector<MemoryResource>& memories,
                                                            const std::vector<std::string>& titles);

    // Every two consecutive letters or numbers of the lower-cased text.
    static std::set<std::u32string> bigrams(std::string_view s);
    // The fraction of the title's bigrams found in the text's; 0 below three shared.
    static double similarity(const std::set<std::u32string>& title, const std::set<std::u32string>& text);
};

}  // namespace quenby
