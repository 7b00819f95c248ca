#include "QuenbyCore/recommendations/WorkContextRestorer.h"

#include <algorithm>
#include <filesystem>

#include "QuenbyCore/recommendations/WorkContextAddress.h"
#include "QuenbyCore/recommendations/WorkContextEvidenceIndex.h"

namespace quenby {

WorkContextRestorer::WorkContextRestorer(DesktopOpener& opener, WindowsFactory makeWindows, Scheduler& main)
    : opener_(opener), makeWindows_(std::move(makeWindows)), main_(main) {}

WorkContextRestorer::~WorkContextRestorer() { stop_.request_stop(); }

void WorkContextRestorer::restore(const WorkContextTarget& target, Completion completion) {
    worker_.post([this, target, completion = std::move(completion), stop = stop_.get_token()]() mutable {
        if (stop.stop_requested()) return;
        bool restored = false;
        try {
            restored = restoreNow(target, opener_, target.kind == WorkContextTargetKind::applicationWindow
                                                       ? windows()
                                                       : nullptr,
                                  stop);
        } catch (const std::exception&) {
            restored = false;
        }
        if (stop.stop_requested()) return;
        main_.post([completion = std::move(completion), restored] { completion(restored); });
    });
}

ApplicationWindows* WorkContextRestorer::windows() {
    if (!windows_ && makeWindows_) windows_ = makeWindows_();
    return windows_.get();
}

bool WorkContextRestorer::restoreNow(const WorkContextTarget& target, DesktopOpener& opener,
                                     ApplicationWindows* windows, std::stop_token stop) {
    try {
        return target.kind == WorkContextTargetKind::applicationWindow ? restoreWindow(target, opener, windows)
                                                                       : openDestination(target, opener, stop);
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<uint32_t> WorkContextRestorer::matchingWindow(const std::vector<ApplicationWindow>& candidates,
                                                            std::string_view title) {
    const std::string wanted = WorkContextEvidenceIndex::normalized(title);
    auto normalizedTitle = [](const ApplicationWindow& w) {
        return w.title ? std::optional(WorkContextEvidenceIndex::normalized(*w.title)) : std::nullopt;
    };
    for (const auto& w : candidates)
        if (normalizedTitle(w) == wanted) return w.windowIdentifier;
    if (wanted.empty()) return std::nullopt;
    for (const auto& w : candidates) {
        const auto t = normalizedTitle(w);
        if (t && !t->empty() && (t->find(wanted) != std::string::npos || wanted.find(*t) != std::string::npos))
            return w.windowIdentifier;
    }
    return std::nullopt;
}

bool WorkContextRestorer::restoreWindow(const WorkContextTarget& target, DesktopOpener& opener,
                                        ApplicationWindows* windows) {
    if (!target.bundleIdentifier || !windows) return false;
    // Every window of the application, whichever of its processes owns it:
    // terminals, viewers and players often run one process per window.
    std::vector<ApplicationWindow> own;
    for (auto& w : windows->windows())
        if (w.application.bundleIdentifier == target.bundleIdentifier) own.push_back(std::move(w));
    // An application without a managed window cannot be told apart from one
    // that is not running: it is started from its desktop entry.
    if (own.empty()) return opener.openApplication(*target.bundleIdentifier);

    // Activating the matching window is the application's activation; without
    // one (or when it vanished meanwhile) the first process's front window is used.
    if (target.windowTitle) {
        if (const auto window = matchingWindow(own, *target.windowTitle); window && windows->activateWindow(*window))
            return true;
    }
    const RunningApplication& first = own.front().application;
    if (first.processIdentifier != 0) return windows->activateApplication(first.processIdentifier);
    return windows->activateWindow(own.front().windowIdentifier);
}

bool WorkContextRestorer::openDestination(const WorkContextTarget& target, DesktopOpener& opener,
                                          std::stop_token stop) {
    if (!target.destination) return false;
    const auto address = WorkContextAddress::parse(*target.destination);
    if (!address || address->hasUserInfo) return false;
    if (address->scheme == "http" || address->scheme == "https")
        return opener.openURLAndWait(address->string(), kOpenerDeadline, stop);
    if (!address->isFile()) return false;
    const auto path = address->standardizedFilePath();
    std::error_code error;
    if (!path || !std::filesystem::exists(*path, error)) return false;
    return opener.openFileAndWait(*path, kOpenerDeadline, stop);
}

}  // namespace quenby
