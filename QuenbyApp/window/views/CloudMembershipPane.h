#pragma once

// The membership and purchase section: the entitlements, the invitation
// block (a redemption's answer under its code), the plans (or the closed
// notice), the order in progress with its payment QR code, checkout link or
// waiting text, the answer to a refresh or purchase beside the refresh
// button, and the purchase review sheet. It draws the membership pane model's
// presentation and forwards every action; the model polls a pending order
// while the pane is shown.

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QuenbyApp/cloud/CloudMembershipPaneModel.h"
#include "QuenbyApp/window/views/CloudPaneBinding.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace quenby::app {

namespace kit {
class AmbrelActionButton;
class AmbrelBusyIndicator;
}  // namespace kit

// The review sheet of one plan, 520 wide, modal to the page: what is bought,
// the development note, the safe links, the checkbox and "创建订单".
class CloudPurchaseReviewSheet final : public QDialog {
public:
    static constexpr int kWidth = 520;

    CloudPurchaseReviewSheet(CloudMembershipPaneModel& model, std::function<void(const std::string&)> openLink,
                             QWidget* parent);
    void set(const CloudPlan& plan, const CloudPurchaseReviewPresentation& review, bool accepted);

    void done(int result) override;

private:
    CloudMembershipPaneModel& model_;
    std::function<void(const std::string&)> openLink_;
    QLabel* planLine_;
    QLabel* quotaLine_;
    QWidget* developmentNote_;
    QWidget* links_;
    std::vector<CloudReviewLink> shownLinks_;
    QCheckBox* accepted_;
    kit::AmbrelActionButton* create_;
    bool closing_ = false;
};

class CloudMembershipPane final : public QWidget {
public:
    using OpenLink = std::function<void(const std::string&)>;

    // `controller` outlives the pane.
    CloudMembershipPane(CloudCommerceController& controller, OpenLink openLink, QWidget* parent = nullptr);
    ~CloudMembershipPane() override;

    CloudMembershipPaneModel& model() { return model_; }
    const CloudMembershipPresentation& shown() const { return shown_; }
    // The review sheet while it is open.
    CloudPurchaseReviewSheet* reviewSheet() const { return review_; }

    // The capabilities of the account snapshot the page shows.
    void setCapabilities(const std::optional<CloudCapabilities>& capabilities);
    void refresh();

private:
    void showEntitlements(const std::vector<CloudEntitlementRow>& rows);
    void showPlans(const std::vector<CloudPlanRow>& rows);
    void showOrder(const std::optional<CloudOrderPresentation>& order);

    CloudMembershipPaneModel model_;
    CloudPaneBinding binding_;
    OpenLink openLink_;
    CloudMembershipPresentation shown_;
    bool drawn_ = false;

    QWidget* entitlementsHost_;
    std::vector<QWidget*> entitlementRows_;
    QLabel* noEntitlements_;
    QWidget* invitation_;
    QLineEdit* invitationCode_;
    kit::AmbrelActionButton* redeem_;
    QLabel* invitationMessage_;
    QLabel* purchaseClosed_;
    QWidget* plansHost_;
    std::vector<QWidget*> planRows_;
    QWidget* orderHost_;
    QWidget* order_ = nullptr;
    QLabel* message_;
    kit::AmbrelActionButton* refresh_;
    kit::AmbrelBusyIndicator* progress_;
    QPointer<CloudPurchaseReviewSheet> review_;
};

}  // namespace quenby::app
