#pragma once

// The run state as the home page and the sidebar show it, derived from the
// model's published flags. Pure.

#include <string>

namespace quenby::app {

enum class WorkHomeRuntime { running, pausing, paused, connectionIssue, needsSetup };
// "running", "pausing", ...
const char* rawValue(WorkHomeRuntime runtime);

struct HomeRuntimeInputs {
    bool runtimeHasExplicitChoice = false;
    bool runtimeEnabled = false;
    bool runtimeIsFinishing = false;
    std::string statusLabel;
};

// First rule that holds: never chosen → needsSetup; on and "运行中" → running;
// on → connectionIssue; finishing → pausing; else paused.
WorkHomeRuntime deriveHomeRuntime(const HomeRuntimeInputs& inputs);

}  // namespace quenby::app
