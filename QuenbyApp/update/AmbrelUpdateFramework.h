#pragma once

// The update framework the updater drives: it reads the signed feed,
// announces newer items through its user driver, asks its delegate, and, once
// the driver answers install, downloads from the delegate's address and runs
// the install step. Tests substitute a fake.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "QuenbyApp/update/AmbrelUpdateItem.h"
#include "QuenbyApp/update/AmbrelUpdateUserDriver.h"

namespace quenby::app {

struct AmbrelUpdateDownloadRequest {
    std::string url;
};

// The framework's questions and reports to the application. Main thread only.
class AmbrelUpdaterDelegate {
public:
    virtual ~AmbrelUpdaterDelegate() = default;
    // The feed's channels whose items may be announced.
    virtual std::set<std::string> allowedChannels() = 0;
    // Throws to refuse an announced item before it is shown; the cycle then aborts with that error.
    virtual void shouldProceedWithUpdate(const AmbrelUpdateItem& item) = 0;
    // Sets the address the framework downloads `item` from once installation was chosen.
    virtual void willDownloadUpdate(const AmbrelUpdateItem& item, AmbrelUpdateDownloadRequest& request) = 0;
    virtual void didFindValidUpdate(const AmbrelUpdateItem& item) = 0;
    virtual void didNotFindUpdate() = 0;
    virtual void didAbortWithError(const std::string& description) = 0;
    // The cycle aborted because the feed itself was refused (its signature or
    // form): nothing it announced before can be trusted either.
    virtual void didRefuseFeed(const std::string& description) { didAbortWithError(description); }
};

// The install step after the driver chose install: blocking calls, run away
// from the main thread except `installAndRelaunch`.
class AmbrelUpdateInstallStep {
public:
    virtual ~AmbrelUpdateInstallStep() = default;
    // Downloads the archive from `address` (the hand-off), checks it against
    // the item again and extracts it into a fresh folder, which it answers.
    // Throws with a description shown to the user.
    virtual std::filesystem::path extract(const AmbrelUpdateItem& item, const std::string& address,
                                          std::stop_token stop) = 0;
    // Removes an extracted copy that will not be installed.
    virtual void discard(const std::filesystem::path& extracted) = 0;
    // Swaps the extracted copy in place of the running one, relaunches and
    // quits. Throws with a description when nothing was changed.
    virtual void installAndRelaunch(const std::filesystem::path& extracted) = 0;
};

class AmbrelUpdateFramework {
public:
    virtual ~AmbrelUpdateFramework() = default;
    // Starts the updater; throws with a description when it cannot run.
    virtual void start() = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    // A check the user did not ask for: nothing is shown unless an update is found.
    virtual void checkForUpdatesInBackground() = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;
    // False before start() and while a check is under way.
    virtual bool canCheckForUpdates() const = 0;
    // Called with each new value of canCheckForUpdates(), from any thread.
    virtual void observeCanCheckForUpdates(std::function<void(bool)> observer) = 0;
    // A second launch asked to be shown: an update awaiting its answer is
    // shown in focus through the user driver; otherwise nothing happens.
    virtual void showUpdateInFocus() = 0;
};

}  // namespace quenby::app
