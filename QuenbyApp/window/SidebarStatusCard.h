#pragma once

// The run state as the main window shows it, and the sidebar's status card:
// its title, detail line and tint. Pure functions of the model's values.

#include <string>

#include "QuenbyApp/home/AmbrelHomePresentation.h"
#include "QuenbyApp/window/AmbrelTheme.h"

namespace quenby::app {

struct HomeRuntimeInputs {
    bool runtimeHasExplicitChoice = false;
    bool runtimeEnabled = false;
    bool runtimeIsFinishing = false;
    std::string statusLabel;
};

// First rule that holds: never chosen → needsSetup; on and "运行中" → running;
// on → connectionIssue; finishing → pausing; else paused.
WorkHomeRuntime deriveHomeRuntime(const HomeRuntimeInputs& inputs);

struct SidebarStatusCardContent {
    std::string title;   // "Ambrel" followed directly by the status title
    std::string detail;  // the line under it
    KitTint tint = KitTint::secondary;

    friend bool operator==(const SidebarStatusCardContent&, const SidebarStatusCardContent&) = default;
};

SidebarStatusCardContent sidebarStatusCard(WorkHomeRuntime runtime, const std::string& statusTitle, bool isEnabled);

}  // namespace quenby::app
