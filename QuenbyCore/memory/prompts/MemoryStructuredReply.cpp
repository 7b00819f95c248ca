// The worker's settings resolution and its structured model call with the one
// format retry.

#include "QuenbyCore/memory/prompts/MemoryStructuredReply.h"

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/agents/ModelExecutionRouter.h"
#include "QuenbyCore/agents/ModelRoutingError.h"
#include "QuenbyCore/agents/ProcessRunner.h"
#include "QuenbyCore/memory/prompts/MemoryResponseParser.h"
#include "QuenbyCore/memory/worker/MemoryWorker.h"
#include "QuenbyCore/memory/worker/MemoryWorkerError.h"

namespace quenby {

AgentBindingSettings MemoryWorker::resolvedSettings(const std::optional<AgentBindingSettings>& settings) const {
    AgentBindingSettings resolved = settings ? *settings : settingsStore_.load();
    if (!providerOverride_) {
        if (cloud_->isCloudSelected()) return resolved;
    }
    if (!resolved.allowObservedContent) throw LocalAgentError::observedContentNotAuthorized();
    if (!resolved.selectedAgent()) throw MemoryWorkerError::noAgentSelected();
    return resolved;
}

LocalAgentConfiguration MemoryWorker::configurationForMemoryGeneration(LocalAgentConfiguration configuration) {
    if (configuration.timeoutSeconds <= generationTimeout) configuration.timeoutSeconds = generationTimeout;
    return configuration;
}

std::pair<ModelExecutionResult, ParsedMemoryResponse> MemoryWorker::structuredProviderResponse(
    const ModelRequest& request, const AgentBindingSettings& settings,
    const std::vector<std::string>& fallbackApplications,
    const std::map<std::string, Uuid>& sourceEventIDsByReference, const MemoryWorkPolicy& workPolicy,
    std::stop_token stop) const {
    std::unique_ptr<ModelExecutionProvider> destination;
    try {
        destination = ModelExecutionRouter::resolve(settings, cloud_, providerOverride_, true, stop);
    } catch (const ModelRoutingError&) {
        throw MemoryWorkerError::noAgentSelected();
    }
    const std::string destinationID = destination->destinationID();
    workPolicy.checkBeforeRequest("memory", destinationID, stop);

    std::optional<CloudRepairContext> repair;
    try {
        ModelExecutionResult first = destination->complete(request, stop);
        ParsedMemoryResponse parsed =
            MemoryResponseParser::parse(first.response.text, fallbackApplications, sourceEventIDsByReference);
        if (parsed.isStructured) return {std::move(first), std::move(parsed)};
        if (first.isCloud()) {
            first.acknowledge(false);
            throw MemoryWorkerError::invalidStructuredResponse();
        }
    } catch (const CloudServiceError& error) {
        // Only an invalid output reported by the service asks for the repair.
        if (error.errorCase() != CloudServiceError::Case::invalidModelOutput) throw;
        repair = error.repair();
    }

    // The second and last attempt, on the same destination.
    const ModelRequest retry = request.repairing(request.prompt + MemoryStructuredReply::formatRetryReminder(), repair);
    ModelExecutionResult second;
    try {
        workPolicy.checkBeforeRequest("memory", destinationID, stop);
        second = destination->complete(retry, stop);
    } catch (const AutomaticWorkDeferred&) {
        throw;
    } catch (const CancellationError&) {
        throw;
    } catch (const ProcessCancelled&) {
        throw CancellationError();
    } catch (const ObservedContentNotAuthorizedError&) {
        throw;
    } catch (const LocalAgentError& error) {
        if (error.errorCase() == LocalAgentError::Case::observedContentNotAuthorized) throw;
        throw MemoryWorkerError::invalidStructuredResponse();
    } catch (const CloudServiceError&) {
        throw;
    } catch (...) {
        throw MemoryWorkerError::invalidStructuredResponse();
    }
    ParsedMemoryResponse parsed =
        MemoryResponseParser::parse(second.response.text, fallbackApplications, sourceEventIDsByReference);
    if (parsed.isStructured) return {std::move(second), std::move(parsed)};
    if (second.isCloud()) second.acknowledge(false);
    throw MemoryWorkerError::invalidStructuredResponse();
}

}  // namespace quenby
