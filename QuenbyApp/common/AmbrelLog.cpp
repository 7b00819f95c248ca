#include "QuenbyApp/common/AmbrelLog.h"

namespace quenby::app {

const std::string& AmbrelLog::subsystem() {
    static const std::string value = "com.quenby.app";
    return value;
}

const Logger& AmbrelLog::lifecycle() {
    static const Logger logger("lifecycle", subsystem());
    return logger;
}

const Logger& AmbrelLog::capture() {
    static const Logger logger("capture", subsystem());
    return logger;
}

const Logger& AmbrelLog::agent() {
    static const Logger logger("agent", subsystem());
    return logger;
}

const Logger& AmbrelLog::memory() {
    static const Logger logger("memory", subsystem());
    return logger;
}

const Logger& AmbrelLog::diagnostics() {
    static const Logger logger("diagnostics", subsystem());
    return logger;
}

}  // namespace quenby::app
