#pragma once

// What a summary asked for by hand came to, told to the control that asked,
// so that its result, or why nothing was written, shows where the user acted.

#include <functional>
#include <string>

#include "QuenbyCore/events/MemoryWindow.h"

namespace quenby::app {

struct ManualSummaryOutcome {
    enum class Kind {
        created,          // a memory was written; `message` says which
        alreadyWritten,   // the window's memory stood and was kept unchanged
        nothingRecorded,  // the window had nothing to summarise
        failed,           // errorMessage says why
        notRun,           // refused (quitting, another agent job, no ready model) or stopped
    };
    Kind kind = Kind::notRun;
    // The latest completed window the summary was for.
    MemoryWindow window;
    // Of a created memory: "Created 10min memory “<title>” from <n> events."
    std::string message;

    friend bool operator==(const ManualSummaryOutcome&, const ManualSummaryOutcome&) = default;
};

using ManualSummaryDone = std::function<void(const ManualSummaryOutcome&)>;

}  // namespace quenby::app
