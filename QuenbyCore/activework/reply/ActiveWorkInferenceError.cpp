#include "QuenbyCore/activework/reply/ActiveWorkInferenceError.h"

namespace quenby {
namespace {

const char* message(ActiveWorkInferenceError::Case c) {
    switch (c) {
        case ActiveWorkInferenceError::Case::noMemories:
            return "No completed memories are available for active-work inference.";
        case ActiveWorkInferenceError::Case::invalidResponse:
            return "The selected agent did not return a valid active-work JSON response.";
        case ActiveWorkInferenceError::Case::noEvidenceBackedItems:
            return "The agent returned no active work items backed by the supplied memories.";
    }
    return "";
}

}  // namespace

ActiveWorkInferenceError::ActiveWorkInferenceError(Case c) : std::runtime_error(message(c)), case_(c) {}

}  // namespace quenby
