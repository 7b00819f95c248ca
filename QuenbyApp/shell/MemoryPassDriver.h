#pragma once

// The model's automatic memory work as seen from the start-up task, the run
// switch and the recovery observers: the memory list reload, the automatic
// pass, its 60-second timer and its retry. The memory subsystem of the
// application implements it.

#include <functional>

namespace quenby::app {

// Main-thread object; `done` callbacks run on the main thread.
class MemoryPassDriver {
public:
    virtual ~MemoryPassDriver() = default;
    virtual void refreshMemories(std::function<void()> done) = 0;
    virtual void runAutomaticSummaryIfDue(std::function<void()> done) = 0;
    virtual void configureAutomaticSummaryTimer() = 0;
    virtual void armAutomaticSummaryRetry() = 0;
};

}  // namespace quenby::app
