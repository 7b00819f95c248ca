#pragma once

// When the X server goes away (the session ends, the server is killed) the
// program ends at once and cleanly, whichever connection meets the loss
// first: capture stops and its history is flushed and closed, the children's
// groups are ended, a journal line says why, and the process exits with
// kDisplayLostStatus without running static destructors beside threads that
// still run. Qt's own connection ends the process with exit(1) right after it
// warns that the connection broke; that warning is where the end begins, on
// the main thread, and the exit is never reached. Its Xlib display, which
// may meet the loss first, reports it like the program's own connections.
// Main thread only.

#include <functional>

namespace quenby::app {

class DisplayLossExit {
public:
    static constexpr int kDisplayLostStatus = 3;

    // Takes over from now on, until destroyed. `stopCapture` stops capture and
    // flushes its history (blocking; may throw); it runs on the main thread.
    explicit DisplayLossExit(std::function<void()> stopCapture);
    ~DisplayLossExit();
    DisplayLossExit(const DisplayLossExit&) = delete;
    DisplayLossExit& operator=(const DisplayLossExit&) = delete;

    // Whether `message`, a warning of Qt's, says its X connection broke.
    static bool isConnectionLossWarning(const char* message);
};

}  // namespace quenby::app
