#include "QuenbyApp/shell/CaptureControl.h"

namespace quenby::app {

const char* rawValue(CaptureState state) {
    switch (state) {
        case CaptureState::stopped: return "stopped";
        case CaptureState::running: return "running";
        case CaptureState::paused: return "paused";
    }
    return "stopped";
}

}  // namespace quenby::app
