#include "QuenbyApp/update/AmbrelStandardUserDriver.h"

namespace quenby::app {

void AmbrelStandardUserDriver::showUserInitiatedUpdateCheck(std::function<void()>) {}

void AmbrelStandardUserDriver::showUpdateFound(const AmbrelUpdateItem&, bool, AmbrelUpdateReply reply) {
    if (reply) reply(AmbrelUpdateChoice::dismiss);
}

void AmbrelStandardUserDriver::showUpdateNotFound(const std::string&, AmbrelUpdateAcknowledgement acknowledgement) {
    if (acknowledgement) acknowledgement();
}

void AmbrelStandardUserDriver::showUpdaterError(const std::string&, AmbrelUpdateAcknowledgement acknowledgement) {
    if (acknowledgement) acknowledgement();
}

void AmbrelStandardUserDriver::showDownloadInitiated(std::function<void()>) {}
void AmbrelStandardUserDriver::showDownloadDidReceiveExpectedContentLength(std::uint64_t) {}
void AmbrelStandardUserDriver::showDownloadDidReceiveData(std::uint64_t) {}
void AmbrelStandardUserDriver::showDownloadDidStartExtractingUpdate() {}
void AmbrelStandardUserDriver::showExtractionReceivedProgress(double) {}

void AmbrelStandardUserDriver::showReadyToInstallAndRelaunch(AmbrelUpdateReply reply) {
    // Nothing is installed that this driver was not asked to confirm.
    if (reply) reply(AmbrelUpdateChoice::skip);
}

void AmbrelStandardUserDriver::showInstallingUpdate(bool, std::function<void()>) {}

void AmbrelStandardUserDriver::showUpdateInstalledAndRelaunched(bool, AmbrelUpdateAcknowledgement acknowledgement) {
    if (acknowledgement) acknowledgement();
}

void AmbrelStandardUserDriver::showUpdateInFocus() {}
void AmbrelStandardUserDriver::dismissUpdateInstallation() {}

}  // namespace quenby::app
