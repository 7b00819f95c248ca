#pragma once

// One prepared active-work request: the plan, the memories its prompt
// supplies, the prompt, what it showed beside the memories, and whether a
// call is needed at all.

#include <map>
#include <string>
#include <vector>

#include "QuenbyCore/activework/inference/ActiveWorkIncrementalPolicy.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkInferenceContext.h"

namespace quenby {

struct ActiveWorkIncrementalRequest {
    ActiveWorkIncrementalPlan plan;
    std::vector<MemoryResource> memories;  // the plan's and the context memories that fit
    std::string prompt;
    ActiveWorkInferenceContext context;
    std::string latestFingerprint;
    bool shouldCall = false;
    // Upper-case memory id -> digest of that memory's element in the prompt.
    std::map<std::string, std::string> suppliedContentSHA256;
};

}  // namespace quenby
