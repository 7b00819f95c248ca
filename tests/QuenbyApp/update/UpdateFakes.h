#pragma once

// A recording user driver and a scripted update framework for the updater's
// tests, and an updater built over both.

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuenbyApp/update/AmbrelUpdateFramework.h"
#include "QuenbyApp/update/AmbrelUpdateUserDriver.h"
#include "QuenbyApp/update/AmbrelUpdater.h"
#include "QuenbyApp/update/UpdateSigningKey.h"
#include "QuenbyApp/update/UpdateTestData.h"

namespace quenby::testing {

class RecordingUpdateDriver final : public app::AmbrelPreparingUserDriver {
public:
    std::vector<std::string> calls;
    app::AmbrelPreparingUserDriver::StateCallback onState;
    std::optional<std::string> transport;
    bool confirmAnswer = false;
    app::AmbrelUpdateReply pendingReply;
    app::AmbrelUpdateAcknowledgement pendingAcknowledgement;
    // Answers announcements and the ready question at once when set.
    std::optional<app::AmbrelUpdateChoice> autoAnswer;

    void setOnStateChange(StateCallback callback) override { onState = std::move(callback); }
    std::optional<std::string> preparedTransport(const app::AmbrelUpdateItem& item) override {
        calls.push_back("preparedTransport " + item.versionString);
        return transport;
    }
    bool confirmPreparedUpdate() override {
        calls.push_back("confirm");
        return confirmAnswer;
    }
    void showUserInitiatedUpdateCheck(std::function<void()>) override { calls.push_back("userCheck"); }
    void showUpdateFound(const app::AmbrelUpdateItem& item, bool userInitiated, app::AmbrelUpdateReply reply) override {
        calls.push_back("found " + item.versionString + (userInitiated ? " user" : " background"));
        pendingReply = std::move(reply);
        if (autoAnswer) pendingReply(*autoAnswer);
    }
    void showUpdateNotFound(const std::string&, app::AmbrelUpdateAcknowledgement acknowledgement) override {
        calls.push_back("notFound");
        acknowledgement();
    }
    void showUpdaterError(const std::string& description, app::AmbrelUpdateAcknowledgement acknowledgement) override {
        calls.push_back("error " + description);
        acknowledgement();
    }
    void showDownloadInitiated(std::function<void()>) override { calls.push_back("downloadInitiated"); }
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t) override {}
    void showDownloadDidReceiveData(std::uint64_t) override {}
    void showDownloadDidStartExtractingUpdate() override {}
    void showExtractionReceivedProgress(double) override {}
    void showReadyToInstallAndRelaunch(app::AmbrelUpdateReply reply) override {
        calls.push_back("readyToInstall");
        pendingReply = std::move(reply);
        if (autoAnswer) pendingReply(*autoAnswer);
    }
    void showInstallingUpdate(bool, std::function<void()>) override { calls.push_back("installing"); }
    void showUpdateInstalledAndRelaunched(bool, app::AmbrelUpdateAcknowledgement acknowledgement) override {
        calls.push_back("installed");
        acknowledgement();
    }
    void showUpdateInFocus() override { calls.push_back("focus"); }
    void dismissUpdateInstallation() override { calls.push_back("dismiss"); }
};

// The framework's side scripted by the test: it records what the updater asks
// and lets the test report as the framework would.
class ScriptedUpdateFramework final : public app::AmbrelUpdateFramework {
public:
    struct Log {
        int starts = 0;
        int backgroundChecks = 0;
        int userChecks = 0;
        int focusRequests = 0;
    };
    ScriptedUpdateFramework(std::shared_ptr<Log> log, std::optional<std::string> startError, bool canCheck)
        : log_(std::move(log)), startError_(std::move(startError)), canCheck_(canCheck) {}

    void start() override {
        ++log_->starts;
        if (startError_) throw std::runtime_error(*startError_);
    }
    bool automaticallyChecksForUpdates() const override { return true; }
    void checkForUpdatesInBackground() override { ++log_->backgroundChecks; }
    void checkForUpdates() override { ++log_->userChecks; }
    bool canCheckForUpdates() const override { return canCheck_; }
    void observeCanCheckForUpdates(std::function<void(bool)> observer) override { observer_ = std::move(observer); }
    void showUpdateInFocus() override { ++log_->focusRequests; }

    void setCanCheck(bool value) {
        canCheck_ = value;
        if (observer_) observer_(value);
    }

private:
    std::shared_ptr<Log> log_;
    std::optional<std::string> startError_;
    bool canCheck_;
    std::function<void(bool)> observer_;
};

// An updater of a valid configuration over the fakes above; what the updater
// asks of its framework is counted in `log`, and the fakes it made are kept.
struct ScriptedUpdater {
    std::shared_ptr<ScriptedUpdateFramework::Log> log = std::make_shared<ScriptedUpdateFramework::Log>();
    RecordingUpdateDriver* driver = nullptr;
    ScriptedUpdateFramework* framework = nullptr;

    std::unique_ptr<app::AmbrelUpdater> make(Scheduler& main, const std::filesystem::path& caches) {
        app::AmbrelUpdaterServices services;
        services.main = &main;
        services.readInfo = [] { return configuredUpdateInfo(UpdateSigningKey().publicKeyBase64()); };
        services.cachesFolder = caches;
        services.makeDriver = [this](const app::AmbrelUpdateDriverSettings&) {
            auto made = std::make_unique<RecordingUpdateDriver>();
            driver = made.get();
            return made;
        };
        services.makeFramework = [this](const nlohmann::json&, const app::AmbrelUpdateConfiguration&,
                                         app::AmbrelUpdateUserDriver&, app::AmbrelUpdaterDelegate&) {
            auto made = std::make_unique<ScriptedUpdateFramework>(log, std::nullopt, true);
            framework = made.get();
            return made;
        };
        return std::make_unique<app::AmbrelUpdater>(std::move(services));
    }
};

}  // namespace quenby::testing
