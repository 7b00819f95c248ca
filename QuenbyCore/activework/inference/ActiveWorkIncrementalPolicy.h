#pragma once

// What one active-work refresh must send: the memories that are new or
// changed since the last committed snapshot's coverage, the revision of every
// eligible memory, the archive, whether this is a first request, and the
// fingerprint of the user's feedback (so feedback alone can ask for a call);
// the older memories worth adding as context; and the coverage a committed
// result leaves behind. Pure functions; thread-safe.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/ActiveWorkInferenceResult.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkIncrementalError.h"
#include "QuenbyCore/agents/ModelRequest.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

struct ActiveWorkIncrementalPlan {
    std::vector<MemoryResource> memories;               // new or revised, chronological
    std::map<std::string, std::string> versions;        // every eligible memory: id text -> revision
    std::map<std::string, std::string> archiveVersions;  // known without having been sent
    bool bootstrap = false;
    bool hasNewMemories = false;
    std::string feedbackFingerprint;
    std::optional<ActiveWorkSnapshot> previous;
};

struct ActiveWorkIncrementalPolicy {
    static constexpr int64_t maximumPromptCharacters = 160000;

    // Throws ActiveWorkIncrementalError (invalidCatalog,
    // unsupportedCoverageVersion) or an encoding error.
    static ActiveWorkIncrementalPlan plan(const std::vector<MemoryResource>& catalog,
                                          const std::optional<ActiveWorkSnapshot>& previous,
                                          const AmbrelPresentationState& presentation, Timestamp now);

    // Eligible catalog memories worth adding beside the planned ones, best
    // first: owed to unresolved items, the two newest ten-minute memories, the
    // window just before the earliest new one, and with nothing new the
    // memories the previous items cite. Unbounded; never throws.
    static std::vector<MemoryResource> contextMemories(const ActiveWorkIncrementalPlan& plan,
                                                       const std::vector<MemoryResource>& catalog, Timestamp now);

    // The coverage to store with a committed result. Never throws.
    static ActiveWorkInferenceCoverage committedCoverage(
        const ActiveWorkIncrementalPlan& plan, const std::vector<MemoryResource>& supplied,
        const ActiveWorkInferenceResult& result, const ActiveWorkSnapshot& snapshot,
        const AmbrelPresentationState& presentation, std::string_view prompt, const std::string& latestFingerprint,
        const std::map<std::string, std::string>& suppliedContentSHA256);

    // The memory's content revision. Throws an encoding error.
    static std::string revision(const MemoryResource& memory);
    // Of the dispositions, corrections, attention and grouping decisions and
    // the rated recommendations. Throws an encoding error.
    static std::string feedbackFingerprint(const AmbrelPresentationState& presentation);
    static std::string digest(std::string_view bytes) { return ModelRequest::digest(bytes); }
    // Sorted keys, compact. Throws an encoding error.
    template <typename T>
    static std::string fingerprint(const T& value) {
        return ModelRequest::fingerprint(value);
    }
    // Earlier window end first, then earlier start, then identifier text.
    static bool chronological(const MemoryResource& a, const MemoryResource& b);
    static bool isEligible(const MemoryResource& memory, Timestamp now);
};

}  // namespace quenby
