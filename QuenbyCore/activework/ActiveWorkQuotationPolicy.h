#pragma once

// The checks behind every quotation an agent grounds an organisation change or
// a goal on: it must reproduce one whole paragraph of a supplied memory, and it
// must have stood inside that memory's element of the prompt that was sent.
// A proof keeps the memory's own paragraph, never the agent's copy. Pure.

#include <optional>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/organization/ActiveWorkDecisionProof.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

struct ActiveWorkQuotationPolicy {
    // None unless the identifier names a supplied memory whose window closed
    // by `now` and the quotation (12 to 2000 characters) is one of its paragraphs.
    static std::optional<ActiveWorkDecisionProof> verify(std::optional<std::string_view> memoryID,
                                                         std::optional<std::string_view> quote,
                                                         const std::vector<MemoryResource>& memories, Timestamp now);

    // Whether the quote stood in the prompt: in the element of `memoryID`
    // when given, else anywhere; entities and white space do not count.
    static bool wasSupplied(std::string_view quote, std::optional<std::string_view> prompt,
                            const std::optional<Uuid>& memoryID);
};

}  // namespace quenby
