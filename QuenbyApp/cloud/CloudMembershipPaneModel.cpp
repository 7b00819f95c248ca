#include "QuenbyApp/cloud/CloudMembershipPaneModel.h"

#include <utility>

namespace quenby::app {

namespace {

std::optional<Uuid> orderKey(const CloudCommerceOverview& overview) {
    if (!overview.order) return std::nullopt;
    return overview.order->orderId;
}

}  // namespace

CloudMembershipPaneModel::CloudMembershipPaneModel(CloudCommerceController& controller)
    : controller_(controller), seenDevice_(controller.overview().currentDeviceId) {
    controllerObserver_ = controller_.addChangeObserver([this] { controllerChanged(); });
}

CloudMembershipPaneModel::~CloudMembershipPaneModel() {
    alive_.retire();
    stopPolling();
    controller_.removeChangeObserver(controllerObserver_);
}

void CloudMembershipPaneModel::changed() { observers_.notify(); }

void CloudMembershipPaneModel::setCapabilities(std::optional<CloudCapabilities> capabilities) {
    if (capabilities_ == capabilities) return;
    capabilities_ = std::move(capabilities);
    changed();
}

void CloudMembershipPaneModel::appear() {
    shown_ = true;
    restartPolling();
}

void CloudMembershipPaneModel::disappear() {
    shown_ = false;
    stopPolling();
}

void CloudMembershipPaneModel::controllerChanged() {
    const CloudCommerceOverview& overview = controller_.overview();
    // A code typed for one account or device is never redeemed for another.
    if (overview.currentDeviceId != seenDevice_) {
        seenDevice_ = overview.currentDeviceId;
        fields_.invitationCode.clear();
    }
    if (shown_ && orderKey(overview) != pollOrder_) restartPolling();
    changed();
}

void CloudMembershipPaneModel::setInvitationCode(std::string code) {
    fields_.invitationCode = std::move(code);
    changed();
}

void CloudMembershipPaneModel::setAccepted(bool accepted) {
    fields_.accepted = accepted;
    changed();
}

CloudMembershipPresentation CloudMembershipPaneModel::presentation(bool paymentCodeRenders) const {
    CloudMembershipInput in;
    in.overview = controller_.overview();
    in.isBusy = controller_.isBusy();
    if (const auto& text = controller_.message()) in.message = CloudCommerceMessage{controller_.messageAction(), *text};
    in.capabilities = capabilities_;
    in.fields = fields_;
    in.now = controller_.now();
    in.paymentCodeRenders = paymentCodeRenders;
    return cloudMembershipPresentation(in);
}

void CloudMembershipPaneModel::openReview(const CloudPlan& plan) {
    fields_.selectedPlan = plan;
    fields_.accepted = false;
    changed();
}

void CloudMembershipPaneModel::closeReview() {
    fields_.selectedPlan.reset();
    changed();
}

void CloudMembershipPaneModel::createOrder() {
    if (!capabilities_ || !fields_.selectedPlan) return;
    OwnerGuard::Token alive = alive_;
    // The sheet closes after every attempt, also one turned away.
    controller_.purchase(*fields_.selectedPlan, *capabilities_, [this, alive] {
        if (!OwnerGuard::alive(alive)) return;
        closeReview();
    });
}

void CloudMembershipPaneModel::redeem() {
    OwnerGuard::Token alive = alive_;
    controller_.redeem(fields_.invitationCode, [this, alive](bool redeemed) {
        if (!OwnerGuard::alive(alive)) return;
        if (redeemed) setInvitationCode(std::string());
    });
}

void CloudMembershipPaneModel::refresh() { controller_.refresh(); }

void CloudMembershipPaneModel::stopPolling() {
    ++pollGeneration_;
    if (pollTimer_) controller_.mainScheduler().cancel(*pollTimer_);
    pollTimer_.reset();
    pollWait_.reset();
    polling_ = false;
}

void CloudMembershipPaneModel::restartPolling() {
    stopPolling();
    polling_ = true;
    pollOrder_ = orderKey(controller_.overview());
    pollStep(pollGeneration_);
}

void CloudMembershipPaneModel::pollStep(uint64_t generation) {
    if (generation != pollGeneration_) return;
    const auto& order = controller_.overview().order;
    if (!order || !order->isPending()) {
        polling_ = false;
        pollWait_.reset();
        return;
    }
    const double wait = cloudOrderPollSeconds(order->pollAfterMs);
    pollWait_ = wait;
    OwnerGuard::Token alive = alive_;
    pollTimer_ = controller_.mainScheduler().postAfter(
        wait,
        [this, alive, generation] {
            if (!OwnerGuard::alive(alive)) return;
            if (generation != pollGeneration_) return;
            pollTimer_.reset();
            pollWait_.reset();
            auto next = [this, alive, generation] {
                if (!OwnerGuard::alive(alive)) return;
                if (generation != pollGeneration_) return;
                // A failed refresh, or another operation's text, ends the polling.
                if (controller_.message()) {
                    polling_ = false;
                    return;
                }
                pollStep(generation);
            };
            const auto& current = controller_.overview().order;
            if (current && current->isPending())
                controller_.refresh(next);
            else
                next();
        },
        TimerClock::uptime);
}

}  // namespace quenby::app
