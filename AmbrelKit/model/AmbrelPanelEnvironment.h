#pragma once

// The panel's start-up settings from the process environment, read once when
// the panel starts: a requested first surface, a simulated return after an
// absence, a test data folder that skips the first refresh, and the
// experimental reminder timing.

#include <functional>
#include <optional>
#include <string>

namespace ambrel {

struct AmbrelPanelEnvironment {
    static constexpr const char* stateVariable = "QUENBY_AMBREL_STATE";
    static constexpr const char* resumeSecondsVariable = "QUENBY_AMBREL_TEST_RESUME_SECONDS";
    static constexpr const char* testDataRootVariable = "QUENBY_AMBREL_TEST_DATA_ROOT";
    static constexpr const char* reminderTimingVariable = "QUENBY_EXPERIMENTAL_REMINDER_TIMING";

    std::optional<std::string> requestedSurface;
    std::optional<double> simulatedAbsence;  // seconds; only when the whole value is a finite number
    bool skipsFirstRefresh = false;          // a simulated absence and a non-empty test data folder
    bool usesSingleReminderTiming = false;   // the experimental reminder timing: the variable is "1"

    // Whether the launch-time return check is due: neither a requested
    // surface nor a simulated absence.
    bool needsLaunchReturnCheck() const { return !requestedSurface && !simulatedAbsence; }

    using Lookup = std::function<std::optional<std::string>(const char* name)>;
    static AmbrelPanelEnvironment read(const Lookup& lookup);
    static AmbrelPanelEnvironment fromProcess();
};

}  // namespace ambrel
