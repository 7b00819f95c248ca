#include "QuenbyApp/update/AmbrelUpdater.h"

#include "QuenbyApp/update/AmbrelUpdateArchive.h"
#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/UpdateAddress.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::app {

AmbrelUpdater::AmbrelUpdater(AmbrelUpdaterServices services)
    : services_(std::move(services)) {}

AmbrelUpdater::~AmbrelUpdater() {
    alive_.retire();
    // The framework refers to the driver and to this object: it goes first.
    updater_.reset();
    driver_.reset();
}

std::filesystem::path AmbrelUpdater::stagingFolderFor(const std::filesystem::path& caches, const nlohmann::json& info,
                                                      const std::string& channel) {
    std::string identifier = defaultBundleIdentifier;
    const auto it = info.find(AmbrelUpdateConfiguration::identifierKey);
    // The identifier becomes a folder name: only a plain name is taken.
    if (it != info.end() && it->is_string()) {
        const std::string given = it->get<std::string>();
        if (!given.empty() && given != "." && given != ".." && given.find('/') == std::string::npos) {
            identifier = given;
        }
    }
    return caches / identifier / "PreparedUpdates" / channel;
}

void AmbrelUpdater::start() {
    if (updater_) return;
    // Checked first: the configuration's complaint would send a developer to a download.
    if (services_.runsFromBuildTree) {
        configuration_.reset();
        setState(AmbrelUpdateState::unconfigured, buildTreeMessage);
        changed();
        return;
    }
    const nlohmann::json info = services_.readInfo ? services_.readInfo() : nlohmann::json::object();
    try {
        configuration_.emplace(info, AmbrelUpdateConfiguration::expectedEdition);
    } catch (const AmbrelUpdateError& error) {
        configuration_.reset();
        setState(AmbrelUpdateState::unconfigured, error.what());
        changed();
        return;
    }
    // A copy in a shared folder never checks: it could not take what it finds.
    if (const auto refusal = services_.installRefusal ? services_.installRefusal() : std::nullopt) {
        configuration_.reset();
        setState(AmbrelUpdateState::unconfigured, *refusal);
        changed();
        return;
    }
    stagingFolder_ = stagingFolderFor(services_.cachesFolder, info, configuration_->channel);
    if (!services_.makeDriver || !services_.makeFramework) {
        setState(AmbrelUpdateState::failed, "更新服务启动失败：没有可用的更新组件");
        changed();
        return;
    }

    AmbrelUpdateDriverSettings settings;
    settings.bundleInfo = info;
    settings.publicKey = configuration_->publicKey;
    settings.cacheDirectory = *stagingFolder_;
    settings.showsUserInterface = true;
    settings.channel = configuration_->channel;
    driver_ = services_.makeDriver(settings);
    updater_ = services_.makeFramework(info, *configuration_, *driver_, *this);

    driver_->setOnStateChange([this, alive = alive_.token()](AmbrelUpdateState state, const std::string& message) {
        if (!OwnerGuard::alive(alive)) return;
        setState(state, message);
        changed();
    });
    // An update whose archive was refused is no longer offered.
    driver_->setOnOfferWithdrawn([this, alive = alive_.token()] {
        if (OwnerGuard::alive(alive)) availableUpdate_.reset();
    });
    Scheduler* main = services_.main;
    updater_->observeCanCheckForUpdates([this, alive = alive_.token(), main](bool) {
        if (main == nullptr) return;
        main->post([this, alive] {
            if (OwnerGuard::alive(alive)) changed();
        });
    });
    try {
        updater_->start();
        if (updater_->automaticallyChecksForUpdates()) updater_->checkForUpdatesInBackground();
    } catch (const std::exception& error) {
        setState(AmbrelUpdateState::failed, std::string("更新服务启动失败：") + error.what());
    }
    changed();
}

void AmbrelUpdater::check() {
    if (!updater_ || !updater_->canCheckForUpdates()) return;
    if (state_ != AmbrelUpdateState::downloading && state_ != AmbrelUpdateState::readyToInstall &&
        state_ != AmbrelUpdateState::installing) {
        setState(AmbrelUpdateState::checking, "正在检查更新…");
    }
    changed();
    updater_->checkForUpdates();
}

bool AmbrelUpdater::confirmPreparedUpdate() { return driver_ && driver_->confirmPreparedUpdate(); }

void AmbrelUpdater::showUpdateInFocus() {
    if (updater_) updater_->showUpdateInFocus();
}

bool AmbrelUpdater::canCheckForUpdates() const { return updater_ && updater_->canCheckForUpdates(); }

std::set<std::string> AmbrelUpdater::allowedChannels() {
    if (!configuration_) return {};
    return {configuration_->channel};
}

void AmbrelUpdater::shouldProceedWithUpdate(const AmbrelUpdateItem& item) {
    const auto address = item.fileURL ? UpdateAddress::parse(*item.fileURL) : std::nullopt;
    if (!configuration_ || item.channel != configuration_->channel || !address || address->scheme != "https" ||
        !item.feedSignatureValidated) {
        throw AmbrelUpdateError(AmbrelUpdateError::Code::channelMismatch);
    }
}

void AmbrelUpdater::willDownloadUpdate(const AmbrelUpdateItem& item, AmbrelUpdateDownloadRequest& request) {
    std::optional<std::string> address;
    if (driver_) address = driver_->preparedTransport(item);
    request.url = address.value_or(unconfirmedDownloadAddress);
}

void AmbrelUpdater::didFindValidUpdate(const AmbrelUpdateItem& item) {
    availableUpdate_ = AmbrelUpdateManifest{item.displayVersion, item.build()};
    setState(AmbrelUpdateState::available, "发现版本 " + item.displayVersion + "，可下载并重启安装。");
    changed();
}

void AmbrelUpdater::didNotFindUpdate() {
    availableUpdate_.reset();
    setState(AmbrelUpdateState::upToDate, "当前没有适用于此电脑的更新。");
    changed();
}

void AmbrelUpdater::didAbortWithError(const std::string& description) {
    if (state_ == AmbrelUpdateState::upToDate) return;
    setState(AmbrelUpdateState::failed, "更新未完成：" + description);
    changed();
}

void AmbrelUpdater::didRefuseFeed(const std::string& description) {
    availableUpdate_.reset();
    if (state_ != AmbrelUpdateState::upToDate) setState(AmbrelUpdateState::failed, "更新未完成：" + description);
    changed();
}

void AmbrelUpdater::setState(AmbrelUpdateState state, std::string message) {
    state_ = state;
    message_ = std::move(message);
}

void AmbrelUpdater::changed() {
    if (onChange) onChange();
}

}  // namespace quenby::app
