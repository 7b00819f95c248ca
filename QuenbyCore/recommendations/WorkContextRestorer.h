#pragma once

// Brings back the place of a work context target: opens the web address or
// the file with the user's application for it, or brings the application's
// window to the front, starting the application when it is not running.
// Reports only whether it succeeded; failures are silent.
//
// Only http(s) addresses and existing files reach the desktop opener, which
// itself opens only plain documents and waits for the opener's verdict.
// Everything that talks to the display server, reads the installed desktop
// entries or starts a program runs on the restorer's own worker thread; the
// interface that asks is answered on its main scheduler.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/platform/ApplicationWindows.h"
#include "QuenbyCore/platform/DesktopOpener.h"

namespace quenby {

// How the interface asks for a restoration: the answer (true when the place
// was opened) arrives later, on the main thread.
using WorkContextRestoration = std::function<void(const WorkContextTarget&, std::function<void(bool restored)>)>;

class WorkContextRestorer {
public:
    using Completion = std::function<void(bool restored)>;
    // Makes the desktop's window list; nullptr when the display cannot be
    // reached (asked again at the next window target).
    using WindowsFactory = std::function<std::unique_ptr<ApplicationWindows>()>;

    // How long an opened address or file waits for the opener's verdict.
    static constexpr std::chrono::milliseconds kOpenerDeadline{4000};

    // `opener` and `main` must outlive the restorer. `makeWindows` is called on
    // the worker when a window target first needs it.
    WorkContextRestorer(DesktopOpener& opener, WindowsFactory makeWindows, Scheduler& main);
    // Stops a wait in progress and joins the worker; completions not yet
    // posted are dropped.
    ~WorkContextRestorer();
    WorkContextRestorer(const WorkContextRestorer&) = delete;
    WorkContextRestorer& operator=(const WorkContextRestorer&) = delete;

    // Restores `target` on the worker, one request after another, and posts
    // `completion` with the result to the main scheduler. Thread-safe; never
    // waits.
    void restore(const WorkContextTarget& target, Completion completion);

    // The restoration itself, as the worker runs it: true when the page or file
    // was opened, or the application's window was activated or the application
    // started. `windows` null: window targets fail. Blocks; never throws.
    static bool restoreNow(const WorkContextTarget& target, DesktopOpener& opener, ApplicationWindows* windows,
                           std::stop_token stop);

    // The window of `candidates` whose normalized title equals the normalized
    // `title`, else the first whose normalized title contains it or is
    // contained in it; windows without a title are skipped.
    static std::optional<uint32_t> matchingWindow(const std::vector<ApplicationWindow>& candidates,
                                                  std::string_view title);

private:
    static bool restoreWindow(const WorkContextTarget& target, DesktopOpener& opener, ApplicationWindows* windows);
    static bool openDestination(const WorkContextTarget& target, DesktopOpener& opener, std::stop_token stop);
    // Worker only.
    ApplicationWindows* windows();

    DesktopOpener& opener_;
    WindowsFactory makeWindows_;
    Scheduler& main_;
    std::unique_ptr<ApplicationWindows> windows_;  // made and used on the worker
    std::stop_source stop_;
    ThreadScheduler worker_;  // last: joined before what its tasks use goes
};

}  // namespace quenby
