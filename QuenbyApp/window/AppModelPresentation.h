#pragma once

// What the main window reads of the application model, gathered into the
// plain inputs of its presentations. Main thread only (it reads the model).

#include "QuenbyApp/window/AgentSettingsPresentation.h"
#include "QuenbyApp/window/SidebarStatusCard.h"

namespace quenby::app {

class AppModel;

// Flows to offer beyond those the model has: the model's sign-in, sign-out
// and installation flows are offered whenever it was built with them.
struct AgentFlowAvailability {
    bool login = false;
    bool logout = false;
    bool installation = false;
};

AgentPageInput agentPageInput(const AppModel& model, const AgentFlowAvailability& flows = {});
WorkHomeRuntime homeRuntime(const AppModel& model);
SidebarStatusCardContent sidebarStatusCard(const AppModel& model);

}  // namespace quenby::app
