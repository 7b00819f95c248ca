#pragma once

// The membership pane's own state and rules, without widgets: the plan whose
// review sheet is open, its checkbox and the invitation code being typed; the
// actions of its buttons; and the polling of a pending order, keyed by the
// order's id, on the main scheduler (so tests run it on virtual time): while
// the overview's order is pending, wait cloudOrderPollSeconds of its
// pollAfterMs, refresh, and stop once the order is settled or a message is
// shown. A new order, or the pane shown again, starts polling anew.
//
// Main-thread object; the commerce controller must outlive it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyApp/cloud/CloudChangeObservers.h"
#include "QuenbyApp/cloud/CloudCommerceController.h"
#include "QuenbyApp/cloud/CloudMembershipPresentation.h"
#include "QuenbyCore/foundation/OwnerGuard.h"

namespace quenby::app {

class CloudMembershipPaneModel {
public:
    explicit CloudMembershipPaneModel(CloudCommerceController& controller);
    ~CloudMembershipPaneModel();
    CloudMembershipPaneModel(const CloudMembershipPaneModel&) = delete;
    CloudMembershipPaneModel& operator=(const CloudMembershipPaneModel&) = delete;

    CloudCommerceController& controller() const { return controller_; }

    // The capabilities of the snapshot the page shows (absent before known).
    void setCapabilities(std::optional<CloudCapabilities> capabilities);
    const std::optional<CloudCapabilities>& capabilities() const { return capabilities_; }

    // The pane came on screen: polling starts for the order shown.
    void appear();
    // It left: polling stops.
    void disappear();

    uint64_t addChangeObserver(std::function<void()> observer) { return observers_.add(std::move(observer)); }
    void removeChangeObserver(uint64_t token) { observers_.remove(token); }

    // ---- Fields ----
    const CloudMembershipFields& fields() const { return fields_; }
    void setInvitationCode(std::string code);
    void setAccepted(bool accepted);

    // `paymentCodeRenders`: whether the order's payment code made an image.
    CloudMembershipPresentation presentation(bool paymentCodeRenders = true) const;

    // ---- Actions ----
    // "购买 / 续费": opens the review with the box unticked.
    void openReview(const CloudPlan& plan);
    // "取消" or any other dismissal.
    void closeReview();
    // "创建订单": buys the plan as reviewed; the sheet closes after every attempt.
    void createOrder();
    // "兑换权益": clears the code once redeemed.
    void redeem();
    // "刷新权益与原订单".
    void refresh();

    // The order polling runs (a wait or a refresh is under way).
    bool isPolling() const { return polling_; }
    // The wait the polling is in, seconds; none while not waiting.
    std::optional<double> pollWaitSeconds() const { return pollWait_; }

private:
    void controllerChanged();
    void restartPolling();
    void stopPolling();
    void pollStep(uint64_t generation);
    void changed();

    CloudCommerceController& controller_;
    std::optional<CloudCapabilities> capabilities_;
    CloudMembershipFields fields_;
    bool shown_ = false;
    std::optional<Uuid> seenDevice_;
    bool seenOverview_ = false;
    uint64_t controllerObserver_ = 0;

    // Whether the loop runs, the order it is keyed by, its generation and timer.
    bool polling_ = false;
    std::optional<Uuid> pollOrder_;
    uint64_t pollGeneration_ = 0;
    std::optional<TaskId> pollTimer_;
    std::optional<double> pollWait_;
    OwnerGuard alive_;

    CloudChangeObservers observers_;
};

}  // namespace quenby::app
