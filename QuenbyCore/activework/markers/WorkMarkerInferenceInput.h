#pragma once

// One work marker offered to the agent in an active-work refresh, with the
// ten-minute memories around it. Built per refresh; never stored.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/inference/WorkMarkerReview.h"
#include "QuenbyCore/markers/WorkMarker.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

struct WorkMarkerInferenceInput {
    markers::WorkMarker marker;  // as loaded from the store
    std::vector<MemoryResource> memories;  // by window end, window start, id text
    std::string version;  // fingerprint of the marker and its memories' revisions
    std::optional<WorkMarkerReview> previousReview;

    friend bool operator==(const WorkMarkerInferenceInput&, const WorkMarkerInferenceInput&) = default;
};

}  // namespace quenby
