#pragma once

// The account management pane's own state and actions, without widgets: the
// numbers and codes of the two verification steps, the device waiting for the
// revocation confirmation and the deletion sheet with its typed word; the
// one-second tick of the steps' countdowns while the pane is shown and one
// counts.
//
// Main-thread object; the commerce controller must outlive it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyApp/cloud/CloudChangeObservers.h"
#include "QuenbyApp/cloud/CloudAccountManagementPresentation.h"
#include "QuenbyApp/cloud/CloudCommerceController.h"
#include "QuenbyApp/cloud/CloudCountdown.h"
#include "QuenbyCore/foundation/OwnerGuard.h"

namespace quenby::app {

class CloudAccountManagementPaneModel {
public:
    explicit CloudAccountManagementPaneModel(CloudCommerceController& controller);
    ~CloudAccountManagementPaneModel();
    CloudAccountManagementPaneModel(const CloudAccountManagementPaneModel&) = delete;
    CloudAccountManagementPaneModel& operator=(const CloudAccountManagementPaneModel&) = delete;

    CloudCommerceController& controller() const { return controller_; }

    // The countdown tick runs while the pane is shown and a step's countdown counts.
    void appear();
    void disappear();

    uint64_t addChangeObserver(std::function<void()> observer) { return observers_.add(std::move(observer)); }
    void removeChangeObserver(uint64_t token) { observers_.remove(token); }

    // ---- Fields ----
    const CloudAccountManagementFields& fields() const { return fields_; }
    void setPhone(CloudSecurityPurpose purpose, std::string phone);
    void setCode(CloudSecurityPurpose purpose, std::string code);
    void setConfirmation(std::string confirmation);

    // Now, by the controller's clock.
    CloudAccountManagementPresentation presentation() const;

    // ---- Actions ----
    void requestCode(CloudSecurityPurpose purpose);
    void verifyCode(CloudSecurityPurpose purpose);
    // "撤销访问" on a row: opens the confirmation.
    void askToRevoke(const CloudDevice& device);
    // The confirmation's action: closes it at once and revokes.
    void confirmRevoke();
    // Any other dismissal of the confirmation.
    void dismissRevoke();
    // "注销云账号…": the sheet opens with an empty word.
    void openDeletion();
    // "取消".
    void cancelDeletion();
    // "确认注销云账号": the sheet closes when the deletion ends, however it ended.
    void confirmDeletion();

private:
    void changed();
    void updateTicker();

    CloudCommerceController& controller_;
    CloudAccountManagementFields fields_;
    uint64_t controllerObserver_ = 0;
    bool shown_ = false;
    CloudCountdownTicker ticker_;
    OwnerGuard alive_;
    CloudChangeObservers observers_;
};

}  // namespace quenby::app
