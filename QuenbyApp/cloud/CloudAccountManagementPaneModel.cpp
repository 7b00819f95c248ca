#include "QuenbyApp/cloud/CloudAccountManagementPaneModel.h"

#include <utility>

namespace quenby::app {

CloudAccountManagementPaneModel::CloudAccountManagementPaneModel(CloudCommerceController& controller)
    : controller_(controller), ticker_(controller.mainScheduler(), [this] { changed(); }) {
    controllerObserver_ = controller_.addChangeObserver([this] { changed(); });
}

CloudAccountManagementPaneModel::~CloudAccountManagementPaneModel() {
    alive_.retire();
    ticker_.stop();
    controller_.removeChangeObserver(controllerObserver_);
}

void CloudAccountManagementPaneModel::changed() {
    updateTicker();
    observers_.notify();
}

void CloudAccountManagementPaneModel::appear() {
    shown_ = true;
    updateTicker();
}

void CloudAccountManagementPaneModel::disappear() {
    shown_ = false;
    ticker_.stop();
}

void CloudAccountManagementPaneModel::updateTicker() {
    // A step's number decides whether its countdown shows: the tick runs only while one counts.
    const Timestamp now = controller_.now();
    const bool counting = controller_.resendSeconds(fields_.currentPhone, now) > 0 ||
                          controller_.resendSeconds(fields_.newPhone, now) > 0;
    if (shown_ && counting)
        ticker_.start();
    else
        ticker_.stop();
}

void CloudAccountManagementPaneModel::setPhone(CloudSecurityPurpose purpose, std::string phone) {
    (purpose == CloudSecurityPurpose::reauthenticate ? fields_.currentPhone : fields_.newPhone) = std::move(phone);
    changed();
}

void CloudAccountManagementPaneModel::setCode(CloudSecurityPurpose purpose, std::string code) {
    (purpose == CloudSecurityPurpose::reauthenticate ? fields_.currentCode : fields_.newCode) = std::move(code);
    changed();
}

void CloudAccountManagementPaneModel::setConfirmation(std::string confirmation) {
    fields_.confirmation = std::move(confirmation);
    changed();
}

CloudAccountManagementPresentation CloudAccountManagementPaneModel::presentation() const {
    const bool busy = controller_.isBusy();
    const Timestamp now = controller_.now();
    CloudAccountManagementPresentation p;
    p.devices = cloudDeviceRows(controller_.overview(), busy);
    p.current = cloudVerificationStep(CloudSecurityPurpose::reauthenticate, fields_.currentPhone, fields_.currentCode,
                                      controller_.resendSeconds(fields_.currentPhone, now), busy);
    p.change = cloudVerificationStep(CloudSecurityPurpose::changePhone, fields_.newPhone, fields_.newCode,
                                     controller_.resendSeconds(fields_.newPhone, now), busy);
    p.deleteEnabled = !busy;
    p.showsRevokeConfirmation = fields_.revokingDevice.has_value();
    p.showsDeletionSheet = fields_.deleting;
    p.confirmDeletionEnabled = cloudDeletionConfirmEnabled(fields_.confirmation, busy);
    if (controller_.securityVerificationHolds(now))
        p.securityNote = CloudCommerceController::kReauthenticatedMessage;
    const CloudCommerceAction action = controller_.messageAction();
    if (controller_.message() && !answersInMembership(action))
        p.message = CloudCommerceMessage{action, *controller_.message()};
    // The note says it already.
    if (p.securityNote && p.message && p.message->text == *p.securityNote) p.message.reset();
    return p;
}

void CloudAccountManagementPaneModel::requestCode(CloudSecurityPurpose purpose) {
    const bool current = purpose == CloudSecurityPurpose::reauthenticate;
    controller_.requestCode(current ? fields_.currentPhone : fields_.newPhone, purpose);
}

void CloudAccountManagementPaneModel::verifyCode(CloudSecurityPurpose purpose) {
    const bool current = purpose == CloudSecurityPurpose::reauthenticate;
    controller_.verifyCode(current ? fields_.currentPhone : fields_.newPhone,
                           current ? fields_.currentCode : fields_.newCode, purpose);
}

void CloudAccountManagementPaneModel::askToRevoke(const CloudDevice& device) {
    fields_.revokingDevice = device;
    changed();
}

void CloudAccountManagementPaneModel::confirmRevoke() {
    if (!fields_.revokingDevice) return;
    const CloudDevice device = *fields_.revokingDevice;
    fields_.revokingDevice.reset();
    changed();
    controller_.revokeDevice(device);
}

void CloudAccountManagementPaneModel::dismissRevoke() {
    fields_.revokingDevice.reset();
    changed();
}

void CloudAccountManagementPaneModel::openDeletion() {
    fields_.confirmation.clear();
    fields_.deleting = true;
    changed();
}

void CloudAccountManagementPaneModel::cancelDeletion() {
    fields_.deleting = false;
    changed();
}

void CloudAccountManagementPaneModel::confirmDeletion() {
    OwnerGuard::Token alive = alive_;
    controller_.deleteAccount(fields_.confirmation, [this, alive] {
        if (!OwnerGuard::alive(alive)) return;
        // Closed whatever the outcome; a failure reads in the controller's message.
        cancelDeletion();
    });
}

}  // namespace quenby::app
