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

const char* captureWriteFailureText(CaptureWriteFailure failure) {
    switch (failure) {
        case CaptureWriteFailure::diskFull:
            return "磁盘已满，新的活动暂未记录。释放空间后会自动继续。";
        case CaptureWriteFailure::writeFailed:
            return "本地记录无法写入，新的活动暂未记录。恢复写入后会自动继续。";
    }
    return "本地记录无法写入，新的活动暂未记录。恢复写入后会自动继续。";
}

}  // namespace quenby::app
