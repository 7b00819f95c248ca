#pragma once

// What the main window reads of the application model, gathered into the
// plain inputs of its presentations. Main thread only (it reads the model).

#include "QuenbyApp/window/AgentSettingsPresentation.h"
#include "QuenbyApp/window/SidebarStatusCard.h"

namespace quenby::app {

class AgentController;
class AgentLoginFlows;
class AppModel;

// Flows to offer beyond those given: the sign-in, sign-out and installation
// flows are offered whenever `loginFlows` is there.
struct AgentFlowAvailability {
    bool login = false;
    bool logout = false;
    bool installation = false;
};

// The agent page reads the agents and their flows (null: none) from their
// controllers, and only the master switch's state from the model.
AgentPageInput agentPageInput(const AppModel& model, const AgentController& agents, const AgentLoginFlows* loginFlows,
                              const AgentFlowAvailability& flows = {});
WorkHomeRuntime homeRuntime(const AppModel& model);
SidebarStatusCardContent sidebarStatusCard(const AppModel& model);

}  // namespace quenby::app
