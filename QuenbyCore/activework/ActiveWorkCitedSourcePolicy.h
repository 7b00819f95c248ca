#pragma once

// Which memories a reply entry really cites: a citation counts only when its
// quotation verifies against the memory and stood in that memory's element of
// the prompt that was sent. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

struct ActiveWorkCitedSourcePolicy {
    struct Reference {
        std::string memoryID;  // as the reply wrote it
        std::string quote;

        friend bool operator==(const Reference&, const Reference&) = default;
    };

    // In first-cited order, each memory once.
    static std::vector<Uuid> verifiedIDs(const std::vector<Reference>& references,
                                         const std::vector<MemoryResource>& memories,
                                         std::optional<std::string_view> suppliedPrompt, Timestamp now);
};

}  // namespace quenby
