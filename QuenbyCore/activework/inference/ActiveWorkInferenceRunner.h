#pragma once

// The step of a refresh that talks to the model destination: the background
// work check right before the request, the request on the provider, and the
// parse of its reply. Stores nothing. A cloud result that is cancelled or does
// not parse is acknowledged as not applied before its error is rethrown; every
// error passes through unchanged. Blocking; runs on the caller's thread.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/reply/ActiveWorkResponseParser.h"
#include "QuenbyCore/agents/LocalAgentProvider.h"
#include "QuenbyCore/agents/ModelExecutionProvider.h"
#include "QuenbyCore/memory/worker/MemoryWorkPolicy.h"

namespace quenby {

struct ActiveWorkInferenceRunner {
    static constexpr const char* kOperation = "active-work";

    struct Inputs {
        std::vector<MemoryResource> memories;
        std::map<Uuid, std::string> paths;  // each supplied memory's Markdown file
        std::optional<ActiveWorkSnapshot> previous;
        AmbrelPresentationState presentation;
        Timestamp generatedAt;
        std::optional<ActiveWorkInferenceContext> inferenceContext;
        std::filesystem::path segmentsFolder;
        ActiveWorkResponseParser::MarkerReviewReader markerReviews;
    };

    struct Execution {
        ActiveWorkInferenceResult result;
        std::vector<std::string> responses;  // the reply text, once
        ModelExecutionResult execution;
    };

    static Execution runExecution(const ModelRequest& request, const Inputs& inputs, ModelExecutionProvider& provider,
                                  const MemoryWorkPolicy& workPolicy, std::stop_token stop = {});

    // The same over a local agent, with a request made from the prompt alone.
    static std::pair<ActiveWorkInferenceResult, std::vector<std::string>> run(
        const std::string& prompt, const Inputs& inputs, std::shared_ptr<const LocalAgentProvider> provider,
        const MemoryWorkPolicy& workPolicy, std::stop_token stop = {});

    // For each corrected item, the later of the correction's time and its
    // evidence cut-off: completions must rest on evidence after it.
    static std::map<std::string, Timestamp> completionProtectionCutoffs(const AmbrelPresentationState& presentation);
};

}  // namespace quenby
