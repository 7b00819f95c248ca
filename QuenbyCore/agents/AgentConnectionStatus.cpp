#include "QuenbyCore/agents/AgentConnectionStatus.h"

namespace quenby {

AgentConnectionStatus AgentConnectionStatus::checking(Timestamp at) {
    return AgentConnectionStatus{AgentConnectionState::checking, "Checking installation and authentication…", at,
                                 std::nullopt, std::nullopt};
}

}  // namespace quenby
