#include "QuenbyCore/activework/ActiveWorkCitedSourcePolicy.h"

#include <algorithm>

#include "QuenbyCore/activework/ActiveWorkQuotationPolicy.h"

namespace quenby {

std::vector<Uuid> ActiveWorkCitedSourcePolicy::verifiedIDs(const std::vector<Reference>& references,
                                                           const std::vector<MemoryResource>& memories,
                                                           std::optional<std::string_view> suppliedPrompt,
                                                           Timestamp now) {
    std::vector<Uuid> ids;
    for (const Reference& reference : references) {
        const auto proof = ActiveWorkQuotationPolicy::verify(reference.memoryID, reference.quote, memories, now);
        if (!proof || !ActiveWorkQuotationPolicy::wasSupplied(proof->quote, suppliedPrompt, proof->memoryID)) continue;
        if (std::find(ids.begin(), ids.end(), proof->memoryID) == ids.end()) ids.push_back(proof->memoryID);
    }
    return ids;
}

}  // namespace quenby
