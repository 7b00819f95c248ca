#pragma once

// Brings back the place of a work context target: opens the web address or
// the file with the user's application for it, or brings the application's
// window to the front, starting the application when it is not running.
// Reports only whether it succeeded; failures are silent.
//
// Only http(s) addresses and existing files reach the desktop opener, which
// itself opens only regular files that are not executable, not desktop
// entries and not scripts. Every call may talk to the display server and start
// a program: run it off the main thread. Thread-safe as its collaborators are.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"
#include "QuenbyCore/platform/ApplicationWindows.h"
#include "QuenbyCore/platform/DesktopOpener.h"

namespace quenby {

class WorkContextRestorer {
public:
    // Both must outlive the restorer.
    WorkContextRestorer(DesktopOpener& opener, ApplicationWindows& windows) : opener_(opener), windows_(windows) {}

    // True when the page or file was handed to its application, or the
    // application's window was activated or the application started. Never throws.
    bool restore(const WorkContextTarget& target);

    // The window of `candidates` whose normalized title equals the normalized
    // `title`, else the first whose normalized title contains it or is
    // contained in it; windows without a title are skipped.
    static std::optional<uint32_t> matchingWindow(const std::vector<ApplicationWindow>& candidates,
                                                  std::string_view title);

private:
    bool restoreWindow(const WorkContextTarget& target);
    bool openDestination(const WorkContextTarget& target);

    DesktopOpener& opener_;
    ApplicationWindows& windows_;
};

}  // namespace quenby
