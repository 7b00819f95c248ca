#include "QuenbyApp/update/AmbrelUpdateDriver.h"

#include <exception>
#include <utility>

#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/AmbrelUpdatePreparer.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::app {

namespace fs = std::filesystem;

namespace {

// Answers a reply once: the stored one is cleared first, so a reply that
// calls back into the driver finds nothing pending.
void answer(AmbrelUpdateReply& pending, AmbrelUpdateChoice choice) {
    AmbrelUpdateReply reply = std::move(pending);
    pending = nullptr;
    if (reply) reply(choice);
}

}  // namespace

AmbrelUpdateDriver::AmbrelUpdateDriver(const AmbrelUpdateDriverSettings& settings,
                                       AmbrelUpdateDriverServices services)
    : publicKey_(settings.publicKey),
      channel_(settings.channel),
      showsUserInterface_(settings.showsUserInterface),
      services_(std::move(services)),
      prompt_(services_.makePromptWindow, [this] { confirmPreparedUpdate(); }, [this] { postpone(); }) {
    if (!services_.prepare) {
        services_.prepare = [preparer = AmbrelUpdatePreparer(settings.cacheDirectory)](
                                const AmbrelUpdateArchive& archive, std::stop_token stop) {
            return preparer.prepare(archive, stop);
        };
    }
}

AmbrelUpdateDriver::~AmbrelUpdateDriver() {
    alive_.retire();
    jobStop_.request_stop();
}

void AmbrelUpdateDriver::report(AmbrelUpdateState state, const std::string& message) {
    if (onStateChange_) onStateChange_(state, message);
}

void AmbrelUpdateDriver::cancelJob() {
    jobStop_.request_stop();
    jobStop_ = std::stop_source();
}

void AmbrelUpdateDriver::startJob(std::function<void(std::stop_token)> work) {
    cancelJob();
    auto job = [work = std::move(work), stop = jobStop_.get_token()] { work(stop); };
    if (services_.runInBackground)
        services_.runInBackground(std::move(job));
    else
        jobs_.start([job = std::move(job)](std::stop_token) { job(); });
}

void AmbrelUpdateDriver::retire(std::shared_ptr<AmbrelPreparedUpdateTransport> transport,
                                fs::path installedArchive) {
    if (!transport && installedArchive.empty()) return;
    auto stop = [transport = std::move(transport), installedArchive = std::move(installedArchive)]() mutable {
        if (transport) transport->stop();
        transport.reset();
        // Once the server is down nothing reads it any more.
        std::error_code ignored;
        if (!installedArchive.empty()) fs::remove(installedArchive, ignored);
    };
    if (services_.runInBackground)
        services_.runInBackground(std::move(stop));
    else
        // Each retired server gets its own thread; none of them watches the token.
        retired_.start([stop = std::move(stop)](std::stop_token) mutable { stop(); });
}

AmbrelUpdateDriver::ToMain AmbrelUpdateDriver::toMain() {
    return [main = services_.main, self = this, alive = alive_.token()](
               std::function<void(AmbrelUpdateDriver&)> then) {
        main->post([self, alive, then = std::move(then)] {
            if (OwnerGuard::alive(alive)) then(*self);
        });
    };
}

void AmbrelUpdateDriver::showPrompt(const AmbrelUpdateItem& item, bool ready, bool focus) {
    prompt_.show(item.displayVersion, item.itemDescription, ready, focus);
}

// ---- Announcement and preparation ----

void AmbrelUpdateDriver::showUpdateFound(const AmbrelUpdateItem& item, bool userInitiated, AmbrelUpdateReply reply) {
    if (item.informationOnly) {
        if (!showsUserInterface_ || !userInitiated)
            reply(AmbrelUpdateChoice::dismiss);
        else
            services_.standard->showUpdateFound(item, userInitiated, std::move(reply));
        return;
    }
    services_.standard->dismissUpdateInstallation();
    currentItem_ = item;
    prepared_.reset();
    userInitiated_ = userInitiated;
    pendingChoice_ = std::move(reply);  // an earlier one is dropped unanswered
    cancelJob();
    const std::uint64_t generation = ++generation_;

    std::optional<AmbrelUpdateArchive> archive;
    try {
        archive.emplace(item, publicKey_, channel_);
    } catch (const std::exception& e) {
        report(AmbrelUpdateState::failed, e.what());
        answer(pendingChoice_, AmbrelUpdateChoice::dismiss);
        return;
    }
    lastReadyIdentifier_.reset();
    if (refusedArchives_.contains(archive->identifier())) {
        // The same bytes would fail the same way: nothing is fetched again.
        refuseArchive(AmbrelUpdateError::description(AmbrelUpdateError::Code::verificationFailed));
        answer(pendingChoice_, AmbrelUpdateChoice::dismiss);
        return;
    }
    report(AmbrelUpdateState::downloading, "正在后台下载更新 " + item.displayVersion + "…");
    if (showsUserInterface_ && userInitiated) showPrompt(item, false, true);

    startJob([onMain = toMain(), prepare = services_.prepare, archive = *archive, generation, item](std::stop_token stop) {
        try {
            fs::path file = prepare(archive, stop);
            if (stop.stop_requested()) return;
            onMain([=](AmbrelUpdateDriver& driver) { driver.preparationFinished(generation, item, archive, file); });
        } catch (const AmbrelUpdateCancelled&) {
        } catch (const std::exception& e) {
            if (stop.stop_requested()) return;
            const auto* error = dynamic_cast<const AmbrelUpdateError*>(&e);
            const bool refused = error && error->code() == AmbrelUpdateError::Code::verificationFailed;
            onMain([generation, identifier = archive.identifier(), description = std::string(e.what()),
                    refused](AmbrelUpdateDriver& driver) {
                driver.preparationFailed(generation, identifier, description, refused);
            });
        }
    });
}

void AmbrelUpdateDriver::preparationFinished(std::uint64_t generation, const AmbrelUpdateItem& item,
                                             const AmbrelUpdateArchive& archive, fs::path file) {
    if (generation != generation_ || !pendingChoice_) return;
    prepared_ = Prepared{archive, std::move(file)};
    lastReadyIdentifier_ = archive.identifier();
    report(AmbrelUpdateState::readyToInstall, "更新 " + item.displayVersion + " 已准备好，确认后重启安装。");
    if (requestedIdentifier_ == archive.identifier()) {
        confirmPreparedUpdate();
    } else if (showsUserInterface_ && userInitiated_) {
        showPrompt(item, true, true);
    }
}

void AmbrelUpdateDriver::preparationFailed(std::uint64_t generation, const std::string& identifier,
                                           const std::string& description, bool refused) {
    if (generation != generation_) return;
    lastReadyIdentifier_.reset();
    requestedIdentifier_.reset();
    if (refused) {
        refusedArchives_.insert(identifier);
        refuseArchive(description);
    } else {
        report(AmbrelUpdateState::failed, "更新准备失败：" + description);
    }
    prompt_.hide();
    answer(pendingChoice_, AmbrelUpdateChoice::dismiss);
}

void AmbrelUpdateDriver::refuseArchive(const std::string& description) {
    if (onOfferWithdrawn_) onOfferWithdrawn_();
    report(AmbrelUpdateState::failed, "更新准备失败：" + description);
}

// ---- Confirmation and hand-over ----

bool AmbrelUpdateDriver::confirmPreparedUpdate() {
    if (!lastReadyIdentifier_) return false;
    if (!prepared_ || !pendingChoice_ || prepared_->archive.identifier() != *lastReadyIdentifier_) {
        // Installed as soon as the same archive is ready again.
        requestedIdentifier_ = lastReadyIdentifier_;
        return false;
    }
    requestedIdentifier_.reset();
    AmbrelUpdateReply reply = std::move(pendingChoice_);
    pendingChoice_ = nullptr;
    confirmedIdentifier_ = prepared_->archive.identifier();
    prompt_.hide();
    report(AmbrelUpdateState::installing, "正在安装更新，完成后会重新打开Ambrel。");

    startJob([onMain = toMain(), generation = generation_, prepared = *prepared_, reply = std::move(reply),
              deadline = services_.handOffDeadline](std::stop_token stop) {
        try {
            prepared.archive.verifiedData(prepared.file);
            auto transport =
                std::make_shared<AmbrelPreparedUpdateTransport>(prepared.file, prepared.archive, deadline);
            transport->listen();
            onMain([generation, transport, reply, stop](AmbrelUpdateDriver& driver) mutable {
                if (generation != driver.generation_ || stop.stop_requested()) {
                    driver.retire(std::move(transport));
                    return;  // the reply stays unanswered
                }
                // The driver owns the server alone from here on.
                driver.retire(std::exchange(driver.transport_, std::move(transport)));
                reply(AmbrelUpdateChoice::install);
            });
        } catch (const std::exception& e) {
            onMain([generation, reply, description = std::string(e.what())](AmbrelUpdateDriver& driver) {
                if (generation != driver.generation_) return;
                driver.confirmedIdentifier_.reset();
                driver.report(AmbrelUpdateState::failed, "更新安装准备失败：" + description);
                reply(AmbrelUpdateChoice::dismiss);
            });
        }
    });
    return true;
}

std::optional<std::string> AmbrelUpdateDriver::preparedTransport(const AmbrelUpdateItem& item) {
    try {
        const AmbrelUpdateArchive archive(item, publicKey_, channel_);
        if (confirmedIdentifier_ != archive.identifier() || !transport_ || !transport_->isRunning())
            return std::nullopt;
        return transport_->url();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void AmbrelUpdateDriver::postpone() {
    prompt_.hide();
    answer(pendingChoice_, AmbrelUpdateChoice::dismiss);
}

// ---- The framework's other steps ----

void AmbrelUpdateDriver::showUserInitiatedUpdateCheck(std::function<void()> cancellation) {
    userInitiated_ = true;
    if (showsUserInterface_) services_.standard->showUserInitiatedUpdateCheck(std::move(cancellation));
}

void AmbrelUpdateDriver::showUpdateNotFound(const std::string& description,
                                            AmbrelUpdateAcknowledgement acknowledgement) {
    if (showsUserInterface_ && userInitiated_)
        services_.standard->showUpdateNotFound(description, std::move(acknowledgement));
    else
        acknowledgement();
}

void AmbrelUpdateDriver::showUpdaterError(const std::string& description,
                                          AmbrelUpdateAcknowledgement acknowledgement) {
    if (showsUserInterface_ && (userInitiated_ || confirmedIdentifier_))
        services_.standard->showUpdaterError(description, std::move(acknowledgement));
    else
        acknowledgement();
}

void AmbrelUpdateDriver::showDownloadInitiated(std::function<void()> cancellation) {
    if (showsUserInterface_) services_.standard->showDownloadInitiated(std::move(cancellation));
}

void AmbrelUpdateDriver::showDownloadDidReceiveExpectedContentLength(std::uint64_t length) {
    if (showsUserInterface_) services_.standard->showDownloadDidReceiveExpectedContentLength(length);
}

void AmbrelUpdateDriver::showDownloadDidReceiveData(std::uint64_t length) {
    if (showsUserInterface_) services_.standard->showDownloadDidReceiveData(length);
}

void AmbrelUpdateDriver::showDownloadDidStartExtractingUpdate() {
    if (showsUserInterface_) services_.standard->showDownloadDidStartExtractingUpdate();
}

void AmbrelUpdateDriver::showExtractionReceivedProgress(double progress) {
    if (showsUserInterface_) services_.standard->showExtractionReceivedProgress(progress);
}

void AmbrelUpdateDriver::showReadyToInstallAndRelaunch(AmbrelUpdateReply reply) {
    reply(confirmedIdentifier_ ? AmbrelUpdateChoice::install : AmbrelUpdateChoice::skip);
}

void AmbrelUpdateDriver::showInstallingUpdate(bool applicationTerminated,
                                              std::function<void()> retryTerminatingApplication) {
    if (showsUserInterface_)
        services_.standard->showInstallingUpdate(applicationTerminated, std::move(retryTerminatingApplication));
}

void AmbrelUpdateDriver::showUpdateInstalledAndRelaunched(bool, AmbrelUpdateAcknowledgement acknowledgement) {
    // The installed archive would only take room in the cache: the new copy
    // never needs it, and a later update prepares its own.
    if (prepared_ && confirmedIdentifier_ == prepared_->archive.identifier()) {
        retire(std::move(transport_), prepared_->file);
        transport_.reset();
        prepared_.reset();
    }
    acknowledgement();
}

void AmbrelUpdateDriver::showUpdateInFocus() {
    if (currentItem_ && !confirmedIdentifier_ && pendingChoice_) {
        if (showsUserInterface_) showPrompt(*currentItem_, prepared_.has_value(), true);
    } else if (showsUserInterface_) {
        services_.standard->showUpdateInFocus();
    }
}

void AmbrelUpdateDriver::dismissUpdateInstallation() {
    cancelJob();
    ++generation_;
    pendingChoice_ = nullptr;  // dropped unanswered: the framework ended the cycle
    prepared_.reset();
    confirmedIdentifier_.reset();
    requestedIdentifier_.reset();
    retire(std::move(transport_));
    transport_.reset();
    prompt_.hide();
    services_.standard->dismissUpdateInstallation();
    userInitiated_ = false;
}

}  // namespace quenby::app
