#include "QuenbyApp/home/WorkHomeRuntime.h"

namespace quenby::app {

const char* rawValue(WorkHomeRuntime runtime) {
    switch (runtime) {
        case WorkHomeRuntime::running: return "running";
        case WorkHomeRuntime::pausing: return "pausing";
        case WorkHomeRuntime::paused: return "paused";
        case WorkHomeRuntime::connectionIssue: return "connectionIssue";
        case WorkHomeRuntime::needsSetup: return "needsSetup";
    }
    return "running";
}

WorkHomeRuntime deriveHomeRuntime(const HomeRuntimeInputs& in) {
    if (!in.runtimeHasExplicitChoice) return WorkHomeRuntime::needsSetup;
    if (in.runtimeEnabled) return in.statusLabel == "运行中" ? WorkHomeRuntime::running : WorkHomeRuntime::connectionIssue;
    if (in.runtimeIsFinishing) return WorkHomeRuntime::pausing;
    return WorkHomeRuntime::paused;
}

}  // namespace quenby::app
