#include "QuenbyApp/cloud/CloudAccountManagementPresentation.h"

#include "QuenbyApp/cloud/CloudCountdown.h"

namespace quenby::app {

namespace {

namespace T = CloudAccountManagementText;

}  // namespace

std::vector<CloudDeviceRow> cloudDeviceRows(const CloudCommerceOverview& overview, bool isBusy) {
    std::vector<CloudDeviceRow> rows;
    rows.reserve(overview.devices.size());
    for (const CloudDevice& device : overview.devices) {
        CloudDeviceRow row;
        row.device = device;
        // Without a known device id, no device counts as this computer.
        const bool isThis = overview.currentDeviceId && *overview.currentDeviceId == device.id;
        row.status = isThis ? T::kCurrentDevice : device.revokedAt ? T::kRevokedDevice : T::kActiveDevice;
        row.showsRevoke = !device.revokedAt && !isThis;
        row.revokeEnabled = row.showsRevoke && !isBusy;
        rows.push_back(std::move(row));
    }
    return rows;
}

CloudVerificationStep cloudVerificationStep(CloudSecurityPurpose purpose, const std::string& phone,
                                            const std::string& code, int resendSeconds, bool isBusy) {
    CloudVerificationStep step;
    step.purpose = purpose;
    const bool reauthenticate = purpose == CloudSecurityPurpose::reauthenticate;
    step.headline = reauthenticate ? T::kCurrentPhoneHeadline : T::kNewPhoneHeadline;
    step.codeButtonTitle = cloudCodeButtonTitle(resendSeconds);
    // The phone is not trimmed here: the service refuses a number of blanks.
    step.codeButtonEnabled = resendSeconds <= 0 && !isBusy && !phone.empty();
    step.verifyTitle = reauthenticate ? T::kVerifyCurrent : T::kConfirmChange;
    step.verifyEnabled = !isBusy && !code.empty();
    return step;
}

bool cloudDeletionConfirmEnabled(const std::string& confirmation, bool isBusy) {
    return confirmation == T::kConfirmationWord && !isBusy;
}

}  // namespace quenby::app
