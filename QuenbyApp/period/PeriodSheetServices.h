#pragma once

// What the review's detail sheets reach outside the window through: opening
// an activity's memory file and going back to an item's work context. Both
// answer later on the main thread; neither blocks it.

#include <functional>
#include <string>

#include "QuenbyCore/recommendations/WorkContextRestorer.h"

namespace quenby::app {

struct PeriodSheetServices {
    // Checks `memoryPath` (an activity's memory file) and opens it in the
    // user's application away from the main thread; `done(opened)` runs on the
    // main thread. Absent: nothing opens (the failure text shows).
    std::function<void(const std::string& memoryPath, std::function<void(bool opened)> done)> openMemoryFile;
    // Absent: no context is restored (the failure text shows).
    WorkContextRestoration restoreContext;
};

}  // namespace quenby::app
