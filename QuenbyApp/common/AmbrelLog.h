#pragma once

// The application's loggers, one per area, all under one subsystem. Messages
// are English; errors, paths and content pass through quenby::privateValue.
// Every logger is created once on first use and is thread-safe.

#include <string>

#include "QuenbyCore/foundation/Log.h"

namespace quenby::app {

class AmbrelLog {
public:
    AmbrelLog() = delete;

    // "com.quenby.app": the desktop-file id of this application.
    static const std::string& subsystem();
    static const Logger& lifecycle();
    static const Logger& capture();
    static const Logger& agent();
    static const Logger& memory();
    static const Logger& diagnostics();
};

}  // namespace quenby::app
