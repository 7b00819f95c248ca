#include "AmbrelKit/model/AmbrelPanelEnvironment.h"

#include <cmath>
#include <cstdlib>

namespace ambrel {

namespace {

std::optional<double> parseSeconds(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

AmbrelPanelEnvironment AmbrelPanelEnvironment::read(const Lookup& lookup) {
    AmbrelPanelEnvironment environment;
    environment.requestedSurface = lookup(stateVariable);
    if (auto resume = lookup(resumeSecondsVariable)) {
        environment.simulatedAbsence = parseSeconds(*resume);
    }
    if (environment.simulatedAbsence) {
        const auto root = lookup(testDataRootVariable);
        environment.skipsFirstRefresh = root && !root->empty();
    }
    environment.usesSingleReminderTiming = lookup(reminderTimingVariable) == std::optional<std::string>("1");
    return environment;
}

AmbrelPanelEnvironment AmbrelPanelEnvironment::fromProcess() {
    return read([](const char* name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name)) return std::string(value);
        return std::nullopt;
    });
}

}  // namespace ambrel
