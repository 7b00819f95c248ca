#pragma once

// One hit of a search over the memories. Not written to disk. Plain value.

#include <cstdint>
#include <string>
#include <vector>

#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

struct MemorySearchResult {
    MemoryResource memory;
    int64_t score = 0;
    std::vector<std::string> matchingTerms;

    // Identity is the memory's; two hits with different scores are different values.
    const Uuid& id() const { return memory.id(); }

    friend bool operator==(const MemorySearchResult&, const MemorySearchResult&) = default;
};

}  // namespace quenby
