#include "QuenbyApp/cloud/CloudAccountPaneModel.h"

#include <utility>

namespace quenby::app {

CloudAccountPaneModel::CloudAccountPaneModel(CloudAccountController& controller)
    : controller_(controller),
      seen_(controller.currentSnapshot()),
      ticker_(controller.mainScheduler(), [this] {
          updateTicker();
          changed();
      }) {
    controllerObserver_ = controller_.addChangeObserver([this] { controllerChanged(); });
}

CloudAccountPaneModel::~CloudAccountPaneModel() {
    alive_.retire();
    ticker_.stop();
    controller_.removeChangeObserver(controllerObserver_);
}

CloudCommerceController& CloudAccountPaneModel::commerce() {
    if (!commerce_) {
        commerce_ = std::make_unique<CloudCommerceController>(CloudCommerceControllerDependencies{
            .service = controller_.service(), .main = controller_.mainScheduler(), .jobs = controller_.jobs()});
        // The commerce panes leave with the account: the account section, now
        // the sign-in form, says it was deleted.
        commerce_->setOnAccountDeleted([this] {
            actIn(CloudAccountPaneArea::account);
            controller_.noteAccountDeleted();
        });
    }
    return *commerce_;
}

void CloudAccountPaneModel::changed() { observers_.notify(); }

void CloudAccountPaneModel::appear() {
    shown_ = true;
    // The first load's answer belongs to the account.
    actionArea_ = CloudAccountPaneArea::account;
    seen_ = controller_.currentSnapshot();
    fields_.endpoint = seen_.endpoint.value_or(std::string());
    if (!controller_.hasLoaded()) controller_.refresh();
    runCommerceForDestination();
    updateTicker();
    changed();
}

void CloudAccountPaneModel::disappear() {
    shown_ = false;
    ticker_.stop();
}

void CloudAccountPaneModel::runCommerceForDestination() {
    CloudCommerceController& c = commerce();
    c.reset();
    if (controller_.currentSnapshot().isSignedIn) c.refresh();
}

void CloudAccountPaneModel::updateTicker() {
    const CloudAccountSnapshot& s = controller_.currentSnapshot();
    // The countdown redraws only while it counts on the sign-in fields on screen.
    const bool counting = cloudSecondsUntil(controller_.resendAvailableAt(), controller_.now()) > 0;
    if (shown_ && !s.isSignedIn && s.endpoint && counting)
        ticker_.start();
    else
        ticker_.stop();
}

void CloudAccountPaneModel::controllerChanged() {
    if (shown_) {
        const CloudAccountSnapshot s = controller_.currentSnapshot();
        // New terms must be reviewed anew.
        if (s.capabilities != seen_.capabilities) fields_.reviewed = false;
        if (s.endpoint != seen_.endpoint) fields_.endpoint = s.endpoint.value_or(std::string());
        const bool otherAccount = s.destinationID != seen_.destinationID;
        const bool unitsChanged = s.availableUnits != seen_.availableUnits;
        seen_ = s;
        if (otherAccount) {
            fields_.reviewed = false;
            fields_.code.clear();
            runCommerceForDestination();
        } else if (unitsChanged && s.isSignedIn) {
            commerce().refresh();
        }
        updateTicker();
    }
    changed();
}

void CloudAccountPaneModel::setPhone(std::string phone) {
    fields_.phone = std::move(phone);
    changed();
}

void CloudAccountPaneModel::setCode(std::string code) {
    fields_.code = std::move(code);
    changed();
}

void CloudAccountPaneModel::setEndpoint(std::string endpoint) {
    fields_.endpoint = std::move(endpoint);
    changed();
}

void CloudAccountPaneModel::setReviewed(bool reviewed) {
    fields_.reviewed = reviewed;
    changed();
}

const std::optional<CloudCapabilities>& CloudAccountPaneModel::capabilities() const {
    return controller_.currentSnapshot().capabilities;
}

CloudAccountPanePresentation CloudAccountPaneModel::presentation() const {
    CloudAccountPaneInput in;
    in.snapshot = controller_.currentSnapshot();
    in.hasLoaded = controller_.hasLoaded();
    in.isBusy = controller_.isBusy();
    in.message = controller_.message();
    in.resendAvailableAt = controller_.resendAvailableAt();
    in.allowsDevelopment = controller_.allowsDevelopment();
    in.actionArea = actionArea_;
    in.fields = fields_;
    in.now = controller_.now();
    return cloudAccountPanePresentation(in);
}

// Every action below reaches the controller, whose change redraws the pane.
void CloudAccountPaneModel::actIn(CloudAccountPaneArea area) { actionArea_ = area; }

void CloudAccountPaneModel::selectMode(ModelExecutionMode mode) {
    actIn(CloudAccountPaneArea::mode);
    controller_.selectMode(mode);
}

void CloudAccountPaneModel::requestCode() {
    actIn(CloudAccountPaneArea::account);
    controller_.requestCode(fields_.phone);
}

void CloudAccountPaneModel::login() {
    actIn(CloudAccountPaneArea::account);
    controller_.login(fields_.phone, fields_.code);
}

void CloudAccountPaneModel::refresh(CloudAccountPaneArea from) {
    actIn(from);
    refreshAccountAndCommerce();
}

void CloudAccountPaneModel::refreshAccountAndCommerce() {
    OwnerGuard::Token alive = alive_;
    controller_.refreshAccount([this, alive](bool refreshed) {
        // The devices and entitlements the account record lists show in the
        // commerce panes; a refresh they already run (new units, another
        // account) turns this one away.
        if (!OwnerGuard::alive(alive) || !refreshed || !shown_) return;
        if (controller_.currentSnapshot().isSignedIn) commerce().refresh();
    });
}

void CloudAccountPaneModel::logout() {
    actIn(CloudAccountPaneArea::account);
    controller_.logout();
}

void CloudAccountPaneModel::authorize() {
    if (const auto& reviewed = capabilities()) {
        actIn(CloudAccountPaneArea::consent);
        controller_.authorize(*reviewed);
    }
}

void CloudAccountPaneModel::revokeContent() {
    actIn(CloudAccountPaneArea::consent);
    controller_.revokeContent();
}

void CloudAccountPaneModel::verifyOrRefresh() {
    actIn(CloudAccountPaneArea::consent);
    if (controller_.currentSnapshot().verifiedAt)
        refreshAccountAndCommerce();
    else
        controller_.verifyConnection();
}

void CloudAccountPaneModel::configureEndpoint() {
    actIn(CloudAccountPaneArea::development);
    controller_.configureEndpoint(fields_.endpoint);
}

void CloudAccountPaneModel::resetRequestJournal() {
    actIn(CloudAccountPaneArea::consent);
    controller_.resetRequestJournal();
}

}  // namespace quenby::app
