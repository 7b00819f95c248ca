#include "QuenbyCore/agents/ModelRoutingError.h"

namespace quenby {

ModelRoutingError ModelRoutingError::noAgentSelected() {
    return ModelRoutingError(Case::noAgentSelected, "Select a local agent before creating a memory.");
}

}  // namespace quenby
