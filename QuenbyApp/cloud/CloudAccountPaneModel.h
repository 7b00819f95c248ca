#pragma once

// The cloud account pane's own state and rules, without widgets: the typed
// phone, code and development address and the consent checkbox; the commerce
// controller it owns (made on first use over the account's service); what it
// does when it appears (a first refresh, the commerce reset and refresh keyed
// by the account's destination) and when the snapshot changes (new terms
// untick the box, another account clears the code, ...); the one-second tick
// of the code button's countdown while the sign-in fields are shown; and the
// actions of its buttons, each one controller call.
//
// Main-thread object; the controller must outlive it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyApp/cloud/CloudChangeObservers.h"
#include "QuenbyApp/cloud/CloudAccountController.h"
#include "QuenbyApp/cloud/CloudAccountPanePresentation.h"
#include "QuenbyApp/cloud/CloudCommerceController.h"
#include "QuenbyApp/cloud/CloudCountdown.h"
#include "QuenbyCore/foundation/OwnerGuard.h"

namespace quenby::app {

class CloudAccountPaneModel {
public:
    explicit CloudAccountPaneModel(CloudAccountController& controller);
    ~CloudAccountPaneModel();
    CloudAccountPaneModel(const CloudAccountPaneModel&) = delete;
    CloudAccountPaneModel& operator=(const CloudAccountPaneModel&) = delete;

    CloudAccountController& controller() const { return controller_; }
    // Created on first use; lives as long as the pane.
    CloudCommerceController& commerce();

    // The pane came on screen: the first refresh when nothing has loaded, the
    // commerce reset (and refresh while signed in), the development address
    // from the snapshot, and the countdown tick while the sign-in fields show.
    void appear();
    // The pane left the screen: the tick stops.
    void disappear();

    // `observer` runs after the presentation may have changed (a controller
    // change, a field, a tick).
    uint64_t addChangeObserver(std::function<void()> observer) { return observers_.add(std::move(observer)); }
    void removeChangeObserver(uint64_t token) { observers_.remove(token); }

    // ---- Fields ----
    const CloudAccountPaneFields& fields() const { return fields_; }
    void setPhone(std::string phone);
    void setCode(std::string code);
    void setEndpoint(std::string endpoint);
    void setReviewed(bool reviewed);

    // Now, from the controller's values and the fields.
    CloudAccountPanePresentation presentation() const;
    // The capabilities the consent section shows now, handed to the
    // membership pane and to authorize().
    const std::optional<CloudCapabilities>& capabilities() const;

    // ---- Actions ----
    void selectMode(ModelExecutionMode mode);
    void requestCode();
    void login();
    // "刷新状态" and "重新读取配置" (the account section's), "刷新服务状态" (the
    // consent's); once the account is refreshed, so is what the commerce panes
    // show of it (devices, entitlements).
    void refresh(CloudAccountPaneArea from = CloudAccountPaneArea::account);
    void logout();
    // "同意并授权云端处理" with the capabilities on screen.
    void authorize();
    void revokeContent();
    // The verification button: verifies while never verified, else refreshes.
    void verifyOrRefresh();
    void configureEndpoint();
    // After the user confirmed the reset.
    void resetRequestJournal();

private:
    // The user pressed a button of `area`.
    void actIn(CloudAccountPaneArea area);
    // The account refresh, then the commerce overview while signed in.
    void refreshAccountAndCommerce();
    void controllerChanged();
    void runCommerceForDestination();
    void updateTicker();
    void changed();

    CloudAccountController& controller_;
    std::unique_ptr<CloudCommerceController> commerce_;
    CloudAccountPaneFields fields_;
    // The section of the last button pressed, where its answer shows.
    CloudAccountPaneArea actionArea_ = CloudAccountPaneArea::account;
    // What the last change handling saw of the snapshot.
    CloudAccountSnapshot seen_;
    bool shown_ = false;
    uint64_t controllerObserver_ = 0;
    CloudCountdownTicker ticker_;
    OwnerGuard alive_;
    CloudChangeObservers observers_;
};

}  // namespace quenby::app
