#include "QuenbyCore/recommendations/WorkContextRestorer.h"

#include <algorithm>
#include <filesystem>

#include "QuenbyCore/recommendations/WorkContextAddress.h"
#include "QuenbyCore/recommendations/WorkContextEvidenceIndex.h"

namespace quenby {

bool WorkContextRestorer::restore(const WorkContextTarget& target) {
    try {
        return target.kind == WorkContextTargetKind::applicationWindow ? restoreWindow(target)
                                                                       : openDestination(target);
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

bool WorkContextRestorer::restoreWindow(const WorkContextTarget& target) {
    if (!target.bundleIdentifier) return false;
    const std::vector<ApplicationWindow> all = windows_.windows();
    const auto running = std::find_if(all.begin(), all.end(), [&](const ApplicationWindow& w) {
        return w.application.bundleIdentifier == target.bundleIdentifier;
    });
    // An application without a managed window cannot be told apart from one
    // that is not running: it is started from its desktop entry.
    if (running == all.end()) return opener_.openApplication(*target.bundleIdentifier);

    const RunningApplication& application = running->application;
    std::vector<ApplicationWindow> own;
    std::copy_if(all.begin(), all.end(), std::back_inserter(own), [&](const ApplicationWindow& w) {
        return w.application.processIdentifier == application.processIdentifier &&
               w.application.bundleIdentifier == application.bundleIdentifier;
    });
    // Activating the matching window is the application's activation; without
    // one (or when it vanished meanwhile) the application's front window is used.
    if (target.windowTitle) {
        if (const auto window = matchingWindow(own, *target.windowTitle); window && windows_.activateWindow(*window))
            return true;
    }
    if (application.processIdentifier != 0) return windows_.activateApplication(application.processIdentifier);
    return windows_.activateWindow(own.front().windowIdentifier);
}

bool WorkContextRestorer::openDestination(const WorkContextTarget& target) {
    if (!target.destination) return false;
    const auto address = WorkContextAddress::parse(*target.destination);
    if (!address || address->hasUserInfo) return false;
    if (address->scheme == "http" || address->scheme == "https") return opener_.openURL(address->string());
    if (!address->isFile()) return false;
    const auto path = address->standardizedFilePath();
    std::error_code error;
    if (!path || !std::filesystem::exists(*path, error)) return false;
    return opener_.openFile(*path);
}

}  // namespace quenby
