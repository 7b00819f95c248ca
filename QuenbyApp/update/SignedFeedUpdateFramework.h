#pragma once

// The update framework of this application: it checks the signed feed at
// start() and every 24 hours on the main executor's timers, announces the
// highest newer item of the allowed channels through its user driver, and,
// once the driver answers install, downloads from the delegate's address and
// runs the install step. Main thread only; the feed fetch and the install
// step's extraction run as owned background jobs whose results are dropped
// once their cycle ended.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "QuenbyApp/update/AmbrelUpdateConfiguration.h"
#include "QuenbyApp/update/AmbrelUpdateFramework.h"
#include "QuenbyApp/update/AmbrelUpdatePreparer.h"
#include "QuenbyApp/update/AmbrelUpdater.h"
#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/foundation/TaskSlot.h"

namespace quenby::app {

struct SignedFeedUpdateSettings {
    Scheduler* main = nullptr;
    AmbrelUpdateTransferPolicy policy = AmbrelUpdateTransferPolicy::standard();
    // Runs after the driver chose install; none: installing fails.
    std::shared_ptr<AmbrelUpdateInstallStep> installStep;
    double checkIntervalSeconds = 24 * 60 * 60;
};

class SignedFeedUpdateFramework final : public AmbrelUpdateFramework {
public:
    // The description given to the driver when no newer item was found.
    static constexpr const char* noUpdateDescription = "没有找到更新的版本。";

    // `info` is the installation's dictionary (its build is the running one);
    // the feed address and key come from `configuration`.
    SignedFeedUpdateFramework(SignedFeedUpdateSettings settings, nlohmann::json info,
                              AmbrelUpdateConfiguration configuration, AmbrelUpdateUserDriver& driver,
                              AmbrelUpdaterDelegate& delegate);
    ~SignedFeedUpdateFramework() override;
    SignedFeedUpdateFramework(const SignedFeedUpdateFramework&) = delete;
    SignedFeedUpdateFramework& operator=(const SignedFeedUpdateFramework&) = delete;

    // Throws when the installation's build is no decimal text.
    void start() override;
    bool automaticallyChecksForUpdates() const override { return true; }
    void checkForUpdatesInBackground() override;
    void checkForUpdates() override;
    bool canCheckForUpdates() const override { return started_ && !fetching_; }
    void observeCanCheckForUpdates(std::function<void(bool)> observer) override;
    void showUpdateInFocus() override;

private:
    void beginCycle(bool userInitiated);
    void feedArrived(std::uint64_t cycle, std::vector<AmbrelUpdateItem> items);
    void answered(std::uint64_t cycle, const AmbrelUpdateItem& item, AmbrelUpdateChoice choice);
    void extracted(std::uint64_t cycle, std::filesystem::path copy);
    // `feedRefused`: the feed itself did not verify.
    void abortCycle(std::uint64_t cycle, const std::string& description, bool feedRefused = false);
    void endCycle(std::uint64_t cycle);
    void setFetching(bool fetching);
    void scheduleCheck();
    // Runs `work` on the main executor if this object and `cycle` are still current.
    void postToCycle(std::uint64_t cycle, std::function<void(SignedFeedUpdateFramework&)> work);

    SignedFeedUpdateSettings settings_;
    nlohmann::json info_;
    AmbrelUpdateConfiguration configuration_;
    AmbrelUpdateUserDriver& driver_;
    AmbrelUpdaterDelegate& delegate_;
    std::function<void(bool)> canCheckObserver_;
    std::uint64_t runningBuild_ = 0;
    bool started_ = false;
    bool fetching_ = false;
    bool cycleActive_ = false;
    bool awaitingAnswer_ = false;
    bool userInitiated_ = false;
    std::uint64_t cycle_ = 0;
    TaskId timer_ = 0;
    OwnerGuard alive_;
    // Last, so that its jobs are joined before anything they post to goes away.
    TaskSlot work_;
};

// The updater's services in the running application: the information file
// beside `program`, the user's cache folder and this framework on `main`.
AmbrelUpdaterServices signedFeedUpdaterServices(
    Scheduler& main, const std::filesystem::path& program,
    std::function<std::unique_ptr<AmbrelPreparingUserDriver>(const AmbrelUpdateDriverSettings&)> makeDriver,
    std::shared_ptr<AmbrelUpdateInstallStep> installStep);

}  // namespace quenby::app
