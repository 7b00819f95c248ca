#pragma once

// The memories of a first active-work request, when nothing has been shown to
// the agent yet: the recent six-hour and ten-minute memories of the last seven
// days of the catalog, plus recent ten-minute memories that resemble the given
// item titles. Pure; thread-safe.

#include <cstddef>
#include <string>
#include <vector>

#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

struct ActiveWorkEvidenceSelector {
    static constexpr double lookback = 604800;  // before the newest window end
    static constexpr size_t maximumSixHourMemories = 12;
    static constexpr size_t maximumTenMinuteMemories = 36;
    static constexpr size_t maximumRelatedMemories = 12;

    // The 12 newest six-hour and 36 newest ten-minute memories whose window
    // ended within seven days of the newest end, then up to 12 more recent
    // ten-minute memories related to `contextTitles`; ordered by window start,
    // a six-hour memory before a ten-minute one of the same start. Empty for
    // no memories.
    static std::vector<MemoryResource> select(const std::vector<MemoryResource>& memories,
                                              const std::vector<std::string>& contextTitles);
};

}  // namespace quenby
