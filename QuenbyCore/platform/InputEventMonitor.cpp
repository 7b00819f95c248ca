#include "QuenbyCore/platform/InputEventMonitor.h"

namespace quenby {

namespace {

const char* describe(InputEventMonitorError::Code code) {
    switch (code) {
        case InputEventMonitorError::Code::eventTapUnavailable:
            return "Ambrel暂时无法读取输入事件。请确认“辅助功能”已授权；如果刚打开开关，请退出并重新打开Ambrel。";
    }
    return "";
}

}  // namespace

InputEventMonitorError::InputEventMonitorError(Code code) : std::runtime_error(describe(code)), code_(code) {}

}  // namespace quenby
