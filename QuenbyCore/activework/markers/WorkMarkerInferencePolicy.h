#pragma once

// The user's work markers inside an active-work refresh: which markers to
// offer and with which ten-minute memories, the prompt section that offers
// them, the reading of the reply's "marker_reviews", and the reviews stored
// with the committed snapshot. Pure functions; thread-safe.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/markers/WorkMarkerInferenceInput.h"
#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/model/inference/WorkMarkerReviewCandidate.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

class WorkMarkerInferencePolicy {
public:
    static constexpr size_t maximumInputs = 24;
    static constexpr size_t maximumReviews = 24;
    static constexpr size_t maximumWorkKeys = 12;
    static constexpr size_t maximumEvidenceIDs = 24;
    static constexpr size_t maximumReasonCharacters = 600;
    static constexpr size_t applicationCharacters = 120;
    static constexpr size_t windowCharacters = 300;
    static constexpr const char* placeholderReason = "已送入事项判断，尚未得到有效解释。";

    // The markers to offer, at most 24: active markers whose ten-minute window
    // has ended by `now` and that have a usable ten-minute memory (their own
    // window, the one before or after, or one citing their events), skipping
    // those whose stored review has the same input version unless `force`.
    // Never-reviewed markers first, then by occurredAt (stable). Throws
    // EncodingError when a memory or marker cannot be encoded for a digest.
    static std::vector<WorkMarkerInferenceInput> candidates(const std::vector<markers::WorkMarker>& markers,
                                                            const std::vector<MemoryResource>& catalog,
                                                            const std::optional<ActiveWorkSnapshot>& previous,
                                                            Timestamp now, bool force);

    // The marker section appended to every active-work prompt: the validity
    // text alone without inputs, else followed by the marker block.
    static std::string prompt(const std::vector<WorkMarkerInferenceInput>& inputs);

    // The valid entries among the first 24 of the reply's "marker_reviews", in
    // order; none when the reply or the array is malformed. Never throws.
    static std::vector<WorkMarkerReviewCandidate> parse(std::string_view reply);

    // `previous` with one review per input: the agent's when exactly one
    // candidate names the marker, its evidence is among the input's memories
    // and, for "linked", every (alias-resolved) key is a known item citing one
    // of those memories; else an "uncertain" placeholder. Reviews of markers
    // not offered stay as they were.
    static std::map<std::string, WorkMarkerReview> committed(
        const std::vector<WorkMarkerInferenceInput>& inputs, const std::vector<WorkMarkerReviewCandidate>& candidates,
        const ActiveWorkSnapshot& snapshot, const AmbrelPresentationState& presentation,
        const std::map<std::string, std::string>& aliases, const std::map<std::string, WorkMarkerReview>& previous);

    // The input version of a marker offered with `memories`. Throws EncodingError.
    static std::string inputVersion(const markers::WorkMarker& marker, const std::vector<MemoryResource>& memories);
};

}  // namespace quenby
