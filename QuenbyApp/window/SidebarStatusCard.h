#pragma once

// The sidebar's status card: its title, detail line and tint. Pure functions
// of the model's values.

#include <string>

#include "QuenbyApp/home/WorkHomeRuntime.h"
#include "QuenbyApp/window/AmbrelTheme.h"

namespace quenby::app {

struct SidebarStatusCardContent {
    std::string title;   // "Ambrel" followed directly by the status title
    std::string detail;  // the line under it
    KitTint tint = KitTint::secondary;

    friend bool operator==(const SidebarStatusCardContent&, const SidebarStatusCardContent&) = default;
};

SidebarStatusCardContent sidebarStatusCard(WorkHomeRuntime runtime, const std::string& statusTitle, bool isEnabled);

}  // namespace quenby::app
