#include "QuenbyCore/agents/ModelExecutionResult.h"

#include <utility>

namespace quenby {

ModelExecutionResult ModelExecutionResult::local(LocalAgentResponse response) {
    ModelExecutionResult result;
    result.response = std::move(response);
    return result;
}

void ModelExecutionResult::acknowledge(bool applied) const noexcept {
    if (cloud && ticket) cloud->acknowledge(*ticket, applied);
}

}  // namespace quenby
