#pragma once

// The self-updater as the running application builds it: the signed-feed
// framework over the information file beside the program, the application's
// driver with its prompt, and the install step over the running copy's folder.

#include <filesystem>
#include <functional>
#include <memory>

#include "QuenbyApp/update/AmbrelUpdatePrompt.h"
#include "QuenbyApp/update/AmbrelUpdater.h"

namespace quenby {
class Scheduler;
}

namespace quenby::app {

class AmbrelRuntimeEnvironment;

// `relaunch` starts the installed program once this process has quit and asks
// to quit. `environment` and `main` must outlive the updater.
std::unique_ptr<AmbrelUpdater> makeApplicationUpdater(Scheduler& main, const AmbrelRuntimeEnvironment& environment,
                                                      AmbrelUpdatePrompt::WindowFactory makePromptWindow,
                                                      std::function<void(const std::filesystem::path&)> relaunch);

}  // namespace quenby::app
