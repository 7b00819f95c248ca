#pragma once

// Turns the completions an inference verified into the record a user's own
// "completed" leaves, unless the user's recent decision about the item speaks
// against it, then filters the snapshot through the user's decisions. Pure.

#include <optional>

#include "QuenbyCore/activework/ActiveWorkInferenceResult.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"

namespace quenby {

struct ActiveWorkCompletionCommitPolicy {
    struct Outcome {
        ActiveWorkSnapshot snapshot;
        AmbrelPresentationState presentation;
    };

    // `previous`: the snapshot the request was planned against.
    static Outcome apply(const ActiveWorkInferenceResult& result, const std::optional<ActiveWorkSnapshot>& previous,
                         const AmbrelPresentationState& presentation);
};

}  // namespace quenby
