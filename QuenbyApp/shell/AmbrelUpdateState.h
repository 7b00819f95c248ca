#pragma once

// The updater's states as the main window shows them. Until a self-updater is
// built the model stays idle with no framework updater, and nothing can be checked.

namespace quenby::app {

enum class AmbrelUpdateState {
    idle,
    checking,
    upToDate,
    available,
    downloading,
    readyToInstall,
    installing,
    unconfigured,
    failed
};

}  // namespace quenby::app
