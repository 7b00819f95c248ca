#pragma once

// What the tests of the real program give it before it starts: a fake agent
// program from tests/fixtures, chosen as the memory agent, verified an hour
// ago and allowed to receive observed content.

#include <filesystem>
#include <string>

#include "QuenbyCore/agents/AgentBindingSettingsStore.h"
#include "QuenbyCore/foundation/Clock.h"
#include "support/SourcePath.h"

namespace quenby::testing {

// Saves agent settings under `dataRoot` with one custom agent `id` running
// `program` (a fixture name), selected and ready, with content sharing on.
inline void saveSelectedAgent(const std::filesystem::path& dataRoot, const std::string& id,
                              const std::string& displayName, const std::string& program, double timeoutSeconds) {
    LocalAgentConfiguration agent;
    agent.id = id;
    agent.kind = LocalAgentKind::customCLI;
    agent.displayName = displayName;
    agent.executablePath = fixture(program).string();
    agent.timeoutSeconds = timeoutSeconds;
    agent.isAvailable = true;
    agent.lastVerifiedAt = SystemClock::shared().now().addingSeconds(-3600).truncatedToSeconds();
    AgentBindingSettings settings;
    settings.selectedAgentID = id;
    settings.agents = {agent};
    settings.allowObservedContent = true;
    settings.automaticSummariesEnabled = true;
    AgentBindingSettingsStore(dataRoot).save(settings);
}

}  // namespace quenby::testing
