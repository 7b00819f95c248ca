#include "QuenbyApp/update/SignedFeedUpdateFramework.h"

#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/UpdateFeed.h"
#include "QuenbyCore/foundation/FileIO.h"

namespace quenby::app {

namespace {

// A reply that acts only the first time it is called.
AmbrelUpdateReply once(AmbrelUpdateReply action) {
    auto used = std::make_shared<bool>(false);
    return [used, action = std::move(action)](AmbrelUpdateChoice choice) {
        if (*used) return;
        *used = true;
        action(choice);
    };
}

}  // namespace

SignedFeedUpdateFramework::SignedFeedUpdateFramework(SignedFeedUpdateSettings settings, nlohmann::json info,
                                                     AmbrelUpdateConfiguration configuration,
                                                     AmbrelUpdateUserDriver& driver, AmbrelUpdaterDelegate& delegate)
    : settings_(std::move(settings)),
      info_(std::move(info)),
      configuration_(std::move(configuration)),
      driver_(driver),
      delegate_(delegate) {}

SignedFeedUpdateFramework::~SignedFeedUpdateFramework() {
    alive_.retire();
    if (timer_ != 0 && settings_.main) settings_.main->cancel(timer_);
    work_.cancel();
}

void SignedFeedUpdateFramework::start() {
    if (started_) return;
    if (!settings_.main) throw std::runtime_error("没有主线程执行器");
    AmbrelUpdateItem running;
    const auto build = info_.find(AmbrelUpdateConfiguration::buildKey);
    if (build != info_.end() && build->is_string()) running.versionString = build->get<std::string>();
    if (running.build() == 0 && running.versionString != "0") throw std::runtime_error("安装信息中的构建号无效");
    runningBuild_ = running.build();
    started_ = true;
    scheduleCheck();
    if (canCheckObserver_) canCheckObserver_(true);
}

void SignedFeedUpdateFramework::observeCanCheckForUpdates(std::function<void(bool)> observer) {
    canCheckObserver_ = std::move(observer);
}

void SignedFeedUpdateFramework::scheduleCheck() {
    const OwnerGuard::Token alive = alive_;
    // A daily check need not wake the machine at its exact second.
    timer_ = settings_.main->postAfterWithLeeway(settings_.checkIntervalSeconds, 600, [this, alive] {
        if (!OwnerGuard::alive(alive)) return;
        scheduleCheck();
        checkForUpdatesInBackground();
    });
}

void SignedFeedUpdateFramework::checkForUpdatesInBackground() {
    if (!started_ || cycleActive_) return;
    beginCycle(false);
}

void SignedFeedUpdateFramework::checkForUpdates() {
    if (!started_ || fetching_) return;
    if (cycleActive_) {
        if (awaitingAnswer_) driver_.showUpdateInFocus();
        return;
    }
    beginCycle(true);
}

void SignedFeedUpdateFramework::showUpdateInFocus() {
    if (cycleActive_ && awaitingAnswer_) driver_.showUpdateInFocus();
}

void SignedFeedUpdateFramework::setFetching(bool fetching) {
    if (fetching_ == fetching) return;
    fetching_ = fetching;
    if (canCheckObserver_) canCheckObserver_(canCheckForUpdates());
}

void SignedFeedUpdateFramework::postToCycle(std::uint64_t cycle,
                                            std::function<void(SignedFeedUpdateFramework&)> work) {
    const OwnerGuard::Token alive = alive_;
    settings_.main->post([this, alive, cycle, work = std::move(work)] {
        if (!OwnerGuard::alive(alive) || cycle_ != cycle || !cycleActive_) return;
        work(*this);
    });
}

void SignedFeedUpdateFramework::beginCycle(bool userInitiated) {
    const std::uint64_t cycle = ++cycle_;
    cycleActive_ = true;
    awaitingAnswer_ = false;
    userInitiated_ = userInitiated;
    if (userInitiated) {
        const OwnerGuard::Token alive = alive_;
        driver_.showUserInitiatedUpdateCheck([this, alive, cycle] {
            if (OwnerGuard::alive(alive)) endCycle(cycle);
        });
    }
    setFetching(true);
    work_.start([this, cycle, feed = configuration_.feedURL, key = configuration_.publicKey,
                 policy = settings_.policy](std::stop_token stop) {
        try {
            auto items = UpdateFeed::fetch(feed, key, policy, stop);
            postToCycle(cycle, [cycle, items = std::move(items)](SignedFeedUpdateFramework& self) mutable {
                self.feedArrived(cycle, std::move(items));
            });
        } catch (const AmbrelUpdateCancelled&) {
        } catch (const std::exception& error) {
            const auto* refusal = dynamic_cast<const AmbrelUpdateError*>(&error);
            const bool refused = refusal && refusal->code() == AmbrelUpdateError::Code::invalidItem;
            postToCycle(cycle, [cycle, text = std::string(error.what()), refused](SignedFeedUpdateFramework& self) {
                self.setFetching(false);
                self.abortCycle(cycle, text, refused);
            });
        }
    });
}

void SignedFeedUpdateFramework::feedArrived(std::uint64_t cycle, std::vector<AmbrelUpdateItem> items) {
    setFetching(false);
    const auto newer = UpdateFeed::newerItems(std::move(items), delegate_.allowedChannels(), runningBuild_);
    if (newer.empty()) {
        delegate_.didNotFindUpdate();
        if (cycle_ != cycle) return;
        const OwnerGuard::Token alive = alive_;
        driver_.showUpdateNotFound(noUpdateDescription, [this, alive, cycle] {
            if (OwnerGuard::alive(alive)) endCycle(cycle);
        });
        return;
    }
    const AmbrelUpdateItem& item = newer.front();
    try {
        delegate_.shouldProceedWithUpdate(item);
    } catch (const std::exception& error) {
        abortCycle(cycle, error.what());
        return;
    }
    delegate_.didFindValidUpdate(item);
    if (cycle_ != cycle) return;
    awaitingAnswer_ = true;
    const OwnerGuard::Token alive = alive_;
    driver_.showUpdateFound(item, userInitiated_,
                            once([this, alive, cycle, item](AmbrelUpdateChoice choice) {
                                if (OwnerGuard::alive(alive)) answered(cycle, item, choice);
                            }));
}

void SignedFeedUpdateFramework::answered(std::uint64_t cycle, const AmbrelUpdateItem& item, AmbrelUpdateChoice choice) {
    if (cycle_ != cycle || !cycleActive_) return;
    awaitingAnswer_ = false;
    if (choice != AmbrelUpdateChoice::install) {
        endCycle(cycle);
        return;
    }
    AmbrelUpdateDownloadRequest request{item.fileURL.value_or("")};
    delegate_.willDownloadUpdate(item, request);
    if (!settings_.installStep) {
        abortCycle(cycle, "没有可用的安装步骤");
        return;
    }
    const OwnerGuard::Token alive = alive_;
    driver_.showDownloadInitiated([this, alive, cycle] {
        if (OwnerGuard::alive(alive)) endCycle(cycle);
    });
    driver_.showDownloadDidReceiveExpectedContentLength(item.length);
    work_.start([this, cycle, item, address = request.url, step = settings_.installStep](std::stop_token stop) {
        try {
            auto copy = step->extract(item, address, stop);
            if (stop.stop_requested()) {
                step->discard(copy);
                return;
            }
            const OwnerGuard::Token alive = alive_;
            // A copy whose cycle ended meanwhile is removed, never installed.
            settings_.main->post([this, alive, cycle, copy, step] {
                if (!OwnerGuard::alive(alive) || cycle_ != cycle || !cycleActive_) {
                    step->discard(copy);
                    return;
                }
                extracted(cycle, copy);
            });
        } catch (const AmbrelUpdateCancelled&) {
        } catch (const std::exception& error) {
            postToCycle(cycle, [cycle, text = std::string(error.what())](SignedFeedUpdateFramework& self) {
                self.abortCycle(cycle, text);
            });
        }
    });
}

void SignedFeedUpdateFramework::extracted(std::uint64_t cycle, std::filesystem::path copy) {
    driver_.showDownloadDidReceiveData(0);
    driver_.showDownloadDidStartExtractingUpdate();
    driver_.showExtractionReceivedProgress(1.0);
    const OwnerGuard::Token alive = alive_;
    auto step = settings_.installStep;
    driver_.showReadyToInstallAndRelaunch(once([this, alive, cycle, copy, step](AmbrelUpdateChoice choice) {
        if (!OwnerGuard::alive(alive) || cycle_ != cycle || !cycleActive_) {
            step->discard(copy);
            return;
        }
        SignedFeedUpdateFramework& framework = *this;
        if (choice != AmbrelUpdateChoice::install) {
            step->discard(copy);
            framework.endCycle(cycle);
            return;
        }
        framework.driver_.showInstallingUpdate(false, {});
        try {
            step->installAndRelaunch(copy);
        } catch (const std::exception& error) {
            step->discard(copy);
            framework.abortCycle(cycle, error.what());
            return;
        }
        framework.driver_.showUpdateInstalledAndRelaunched(true, [this, alive, cycle] {
            if (OwnerGuard::alive(alive)) endCycle(cycle);
        });
    }));
}

void SignedFeedUpdateFramework::abortCycle(std::uint64_t cycle, const std::string& description, bool feedRefused) {
    if (cycle_ != cycle || !cycleActive_) return;
    awaitingAnswer_ = false;
    if (feedRefused)
        delegate_.didRefuseFeed(description);
    else
        delegate_.didAbortWithError(description);
    const OwnerGuard::Token alive = alive_;
    driver_.showUpdaterError(description, [this, alive, cycle] {
        if (OwnerGuard::alive(alive)) endCycle(cycle);
    });
}

void SignedFeedUpdateFramework::endCycle(std::uint64_t cycle) {
    if (cycle_ != cycle || !cycleActive_) return;
    ++cycle_;
    cycleActive_ = false;
    awaitingAnswer_ = false;
    userInitiated_ = false;
    work_.cancel();
    setFetching(false);
    driver_.dismissUpdateInstallation();
}

AmbrelUpdaterServices signedFeedUpdaterServices(
    Scheduler& main, const std::filesystem::path& program,
    std::function<std::unique_ptr<AmbrelPreparingUserDriver>(const AmbrelUpdateDriverSettings&)> makeDriver,
    std::shared_ptr<AmbrelUpdateInstallStep> installStep) {
    AmbrelUpdaterServices services;
    services.main = &main;
    services.readInfo = [file = AmbrelUpdateConfiguration::infoFileOf(program)] {
        return AmbrelUpdateConfiguration::readInfo(file);
    };
    services.cachesFolder = paths::cacheRoot().parent_path();
    services.makeDriver = std::move(makeDriver);
    services.makeFramework = [&main, installStep](const nlohmann::json& info,
                                                  const AmbrelUpdateConfiguration& configuration,
                                                  AmbrelUpdateUserDriver& driver, AmbrelUpdaterDelegate& delegate) {
        SignedFeedUpdateSettings settings;
        settings.main = &main;
        settings.installStep = installStep;
        return std::make_unique<SignedFeedUpdateFramework>(std::move(settings), info, configuration, driver,
                                                           delegate);
    };
    return services;
}

}  // namespace quenby::app
