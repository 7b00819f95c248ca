#pragma once

// The framework's standard user driver on Linux: it draws nothing (the
// updater's state and message show each step) and answers at once, so a cycle
// it is asked about never waits on it. An announcement reaching it is dismissed.

#include "QuenbyApp/update/AmbrelUpdateUserDriver.h"

namespace quenby::app {

class AmbrelStandardUserDriver final : public AmbrelUpdateUserDriver {
public:
    void showUserInitiatedUpdateCheck(std::function<void()> cancellation) override;
    void showUpdateFound(const AmbrelUpdateItem& item, bool userInitiated, AmbrelUpdateReply reply) override;
    void showUpdateNotFound(const std::string& description, AmbrelUpdateAcknowledgement acknowledgement) override;
    void showUpdaterError(const std::string& description, AmbrelUpdateAcknowledgement acknowledgement) override;
    void showDownloadInitiated(std::function<void()> cancellation) override;
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) override;
    void showDownloadDidReceiveData(std::uint64_t length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double progress) override;
    void showReadyToInstallAndRelaunch(AmbrelUpdateReply reply) override;
    void showInstallingUpdate(bool applicationTerminated, std::function<void()> retryTerminatingApplication) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, AmbrelUpdateAcknowledgement acknowledgement) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;
};

}  // namespace quenby::app
