#include "QuenbyCore/activework/inference/ActiveWorkInferenceRunner.h"

#include <algorithm>

#include "QuenbyCore/agents/CLIModelProviderAdapter.h"
#include "QuenbyCore/capture/BackgroundWorkPolicy.h"

namespace quenby {

std::map<std::string, Timestamp> ActiveWorkInferenceRunner::completionProtectionCutoffs(
    const AmbrelPresentationState& presentation) {
    std::map<std::string, Timestamp> cutoffs;
    for (const auto& [key, correction] : presentation.itemStatusCorrectionsByStableKey)
        cutoffs[key] = std::max<Timestamp>(correction.createdAt, correction.evidenceCutoffAt);
    return cutoffs;
}

ActiveWorkInferenceRunner::Execution ActiveWorkInferenceRunner::runExecution(const ModelRequest& request,
                                                                             const Inputs& inputs,
                                                                             ModelExecutionProvider& provider,
                                                                             const MemoryWorkPolicy& workPolicy,
                                                                             std::stop_token stop) {
    workPolicy.checkBeforeRequest(kOperation, provider.destinationID(), stop);
    ModelExecutionResult execution = provider.complete(request, stop);
    try {
        if (stop.stop_requested()) throw CancellationError();
        ActiveWorkResponseParser::Inputs parse;
        parse.memories = inputs.memories;
        parse.memoryResourcePaths = inputs.paths;
        parse.previousSnapshot = inputs.previous;
        parse.providerID = execution.response.providerID;
        parse.completionProtectionCutoffs = completionProtectionCutoffs(inputs.presentation);
        parse.dispositions = inputs.presentation.itemDispositionsByStableKey;
        parse.inferenceContext = inputs.inferenceContext;
        parse.generatedAt = inputs.generatedAt;
        parse.suppliedPrompt = request.prompt;
        parse.segmentsFolder = inputs.segmentsFolder;
        parse.markerReviews = inputs.markerReviews;
        // A quit during a long reply ends its parse at the next item.
        parse.betweenItems = [stop] {
            if (stop.stop_requested()) throw CancellationError();
        };
        ActiveWorkInferenceResult result = ActiveWorkResponseParser::parseResult(execution.response.text, parse);
        std::vector<std::string> responses{execution.response.text};
        return Execution{std::move(result), std::move(responses), std::move(execution)};
    } catch (...) {
        execution.acknowledge(false);  // a local result has nothing to acknowledge
        throw;
    }
}

std::pair<ActiveWorkInferenceResult, std::vector<std::string>> ActiveWorkInferenceRunner::run(
    const std::string& prompt, const Inputs& inputs, std::shared_ptr<const LocalAgentProvider> provider,
    const MemoryWorkPolicy& workPolicy, std::stop_token stop) {
    ModelRequest request;
    request.purpose = ModelPurpose::activeWork;
    request.operationID = "local-active-work";
    request.sourceVersion = ModelRequest::digest(prompt);
    request.prompt = prompt;
    request.promptVersion = "mac.v1";
    CLIModelProviderAdapter adapter(std::move(provider));
    Execution execution = runExecution(request, inputs, adapter, workPolicy, stop);
    return {std::move(execution.result), std::move(execution.responses)};
}

}  // namespace quenby
