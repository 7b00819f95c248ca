#pragma once

// The seven kinds of raw input the input monitor reports.

namespace quenby {

enum class RawInputEventKind {
    leftMouseDown,
    leftMouseUp,
    leftMouseDragged,
    rightMouseDown,
    otherMouseDown,
    scrollWheel,
    keyDown,
};

}  // namespace quenby
