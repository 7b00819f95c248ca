#pragma once

// The status menu as plain data: the header's status tint and text, and the
// rows in their sections, computed from a snapshot of the model's values. The
// widgets only draw this and forward the chosen row's action.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/shell/CaptureControl.h"

namespace quenby::app {

// Named colours; the view maps them to the desktop's palette.
enum class StatusTint { primary, secondary, blue, green, orange, purple };

// What a row does when chosen; the delegate carries it out.
enum class StatusMenuAction {
    presentMainWindow,
    toggleAmbrelVisible,
    toggleRuntime,
    installAndRelaunch,
    requestAccessibilityPermission,
    relaunchApplication,
    installOrCheckUpdate,
    checkForUpdates,
    quit,
};

struct StatusMenuRow {
    StatusMenuAction action = StatusMenuAction::quit;
    std::string title;
    std::string symbol;  // a system symbol name, mapped to an icon by the view
    StatusTint tint = StatusTint::secondary;
    bool enabled = true;
    std::optional<std::string> help;  // tool tip and accessibility hint
    std::optional<std::string> accessibilityIdentifier;

    friend bool operator==(const StatusMenuRow&, const StatusMenuRow&) = default;
};

// The model's values that the menu reads. Without the installation and
// permission flow (`permissionFlowAvailable` off) its rows are not shown.
struct StatusMenuInput {
    std::string statusLabel;
    bool runtimeEnabled = false;
    bool runtimeHasExplicitChoice = false;
    bool runtimeIsFinishing = false;
    CaptureState state = CaptureState::stopped;
    bool desktopAvailable = false;

    bool isAmbrelVisible = false;

    bool permissionFlowAvailable = false;
    std::optional<std::string> installationIssue;
    bool accessibilityPermissionGranted = false;
    bool isRelaunching = false;
    bool permissionRestartRecommended = false;

    std::optional<std::string> availableUpdateVersion;  // none: no update announced
    bool updateReadyToInstall = false;
    bool canCheckForUpdates = false;
    std::optional<std::string> updateMessage;
    // The last update step failed: its message stands in a row of its own.
    bool updateFailed = false;
};

struct StatusMenuContent {
    StatusTint statusTint = StatusTint::secondary;
    std::string statusLabel;
    // Sections top to bottom; the view draws a divider between two sections.
    std::vector<std::vector<StatusMenuRow>> sections;

    friend bool operator==(const StatusMenuContent&, const StatusMenuContent&) = default;
};

// The tint of the header's status dot: orange while the runtime is off, green
// while capture runs on an available desktop, secondary otherwise. Pure.
StatusTint statusTint(bool runtimeEnabled, CaptureState state, bool desktopAvailable);

// "暂停Ambrel" while on; "继续Ambrel" after a first choice; else "开始Ambrel". Pure.
std::string runtimeActionTitle(bool runtimeEnabled, bool runtimeHasStarted);

// The run switch's help and accessibility hint. Pure.
std::string runtimeActionHelp(bool runtimeEnabled, bool runtimeIsFinishing);

// The whole menu for one snapshot, evaluated afresh on each redraw. Pure;
// thread-safe.
StatusMenuContent statusMenuContent(const StatusMenuInput& input);

}  // namespace quenby::app
