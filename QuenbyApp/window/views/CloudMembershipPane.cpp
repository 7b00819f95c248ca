#include "QuenbyApp/window/views/CloudMembershipPane.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "QuenbyApp/cloud/CloudPaymentCode.h"
#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelBusyIndicator.h"
#include "QuenbyApp/window/kit/AmbrelDivider.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"
#include "QuenbyApp/window/kit/AmbrelSheetParts.h"
#include "QuenbyApp/window/views/CloudPaneParts.h"
#include "QuenbyApp/window/views/CloudPaymentCodeImage.h"

namespace quenby::app {

namespace {

namespace T = CloudMembershipText;
using namespace cloud_parts;

QFont monospaced() {
    QFont mono("Noto Sans Mono");
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    return mono;
}

}  // namespace

// ---- The review sheet ----

CloudPurchaseReviewSheet::CloudPurchaseReviewSheet(CloudMembershipPaneModel& model,
                                                   std::function<void(const std::string&)> openLink, QWidget* parent)
    : QDialog(parent), model_(model), openLink_(std::move(openLink)) {
    QBoxLayout* l = sheetBody(this, "cloudPurchaseReview", T::kReviewTitle, kWidth);
    QWidget* body = l->parentWidget();
    planLine_ = text(QString(), 13, kit::primary(palette()), body);
    planLine_->setObjectName("cloudReviewPlan");
    l->addWidget(planLine_);
    quotaLine_ = text(QString(), 13, kit::primary(palette()), body);
    quotaLine_->setObjectName("cloudReviewQuota");
    l->addWidget(quotaLine_);
    developmentNote_ =
        symbolLine("hammer", T::kReviewDevelopment, 12.5, kit::color(AmbrelTheme::systemOrange), body);
    developmentNote_->setObjectName("cloudReviewDevelopment");
    l->addWidget(developmentNote_);
    QBoxLayout* linkRow = nullptr;
    links_ = row(body, 14, &linkRow);
    links_->setObjectName("cloudReviewLinks");
    l->addWidget(links_);
    accepted_ = new QCheckBox(T::kReviewCheckbox, body);
    accepted_->setObjectName("cloudReviewAccepted");
    connect(accepted_, &QCheckBox::toggled, this, [this](bool on) { model_.setAccepted(on); });
    l->addWidget(accepted_);
    create_ = sheetActions(this, l, T::kCancel, "cloudReviewCancel", T::kCreateOrder, ButtonRole::prominent,
                           T::kCreateOrderID);
    connect(create_, &QAbstractButton::clicked, this, [this] { model_.createOrder(); });
}

void CloudPurchaseReviewSheet::set(const CloudPlan&, const CloudPurchaseReviewPresentation& review, bool accepted) {
    setText(planLine_, q(review.planLine));
    setText(quotaLine_, q(review.quotaLine));
    developmentNote_->setVisible(review.showsDevelopmentNote);
    if (shownLinks_ != review.links) {
        shownLinks_ = review.links;
        QLayout* line = links_->layout();
        while (QLayoutItem* item = line->takeAt(0)) {
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
        for (const CloudReviewLink& link : review.links) {
            auto* b = button(q(link.title), ButtonRole::standard, nullptr, links_);
            b->setObjectName("cloudReviewLink");
            b->setTint(kit::tint(KitTint::accent, palette()));
            b->setToolTip(q(link.address).toHtmlEscaped());
            connect(b, &QAbstractButton::clicked, this, [this, address = link.address] {
                if (openLink_) openLink_(address);
            });
            line->addWidget(b);
        }
        static_cast<QHBoxLayout*>(line)->addStretch(1);
        links_->setVisible(!review.links.empty());
    }
    if (accepted_->isChecked() != accepted) {
        const QSignalBlocker quiet(accepted_);
        accepted_->setChecked(accepted);
    }
    create_->setEnabled(review.createEnabled);
    adjustSize();
}

void CloudPurchaseReviewSheet::done(int result) {
    // However the sheet closes, the review ends with it.
    if (!closing_ && model_.fields().selectedPlan) {
        closing_ = true;
        model_.closeReview();
        closing_ = false;
    }
    QDialog::done(result);
}

// ---- The pane ----

CloudMembershipPane::CloudMembershipPane(CloudCommerceController& controller, OpenLink openLink, QWidget* parent)
    : QWidget(parent), model_(controller), binding_(*this, model_, [this] { refresh(); }), openLink_(std::move(openLink)) {
    auto* s = paneSection(this, "cloudMembershipPane", T::kTitle, QString(T::kSubtitle), T::kSymbol);
    QVBoxLayout* l = s->contentLayout();
    const QColor dim = secondary(this);

    QBoxLayout* rows = nullptr;
    entitlementsHost_ = column(s, 8, &rows);
    entitlementsHost_->setObjectName("cloudEntitlements");
    l->addWidget(entitlementsHost_);
    noEntitlements_ = text(T::kNoEntitlements, 13, dim, s);
    noEntitlements_->setObjectName("cloudNoEntitlements");
    l->addWidget(noEntitlements_);

    QBoxLayout* inv = nullptr;
    invitation_ = column(s, 6, &inv);
    invitation_->setObjectName("cloudInvitation");
    invitation_->layout()->setContentsMargins(0, 6, 0, 6);
    inv->addWidget(text(T::kInvitationTitle, 14, kit::primary(palette()), invitation_, QFont::DemiBold));
    QBoxLayout* codeLine = nullptr;
    QWidget* codeRow = row(invitation_, 10, &codeLine);
    invitationCode_ = field(T::kInvitationPlaceholder, T::kInvitationCodeID, true, codeRow);
    connect(invitationCode_, &QLineEdit::textEdited, this,
            [this](const QString& value) { model_.setInvitationCode(value.toStdString()); });
    codeLine->addWidget(invitationCode_, 1);
    redeem_ = button(T::kRedeem, ButtonRole::standard, T::kRedeemID, codeRow);
    connect(redeem_, &QAbstractButton::clicked, this, [this] { model_.redeem(); });
    codeLine->addWidget(redeem_);
    inv->addWidget(codeRow);
    invitationMessage_ = text(QString(), 12.5, dim, invitation_);
    invitationMessage_->setObjectName("cloudInvitationMessage");
    invitationMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inv->addWidget(invitationMessage_);
    inv->addWidget(text(T::kInvitationNote, 11.5, dim, invitation_));
    l->addWidget(invitation_);

    purchaseClosed_ = text(T::kPurchaseClosed, 13, dim, s);
    purchaseClosed_->setObjectName("cloudPurchaseClosed");
    l->addWidget(purchaseClosed_);
    QBoxLayout* planRows = nullptr;
    plansHost_ = column(s, 10, &planRows);
    plansHost_->setObjectName("cloudPlans");
    l->addWidget(plansHost_);
    l->addWidget(text(T::kUnitsNote, 11.5, dim, s));

    QBoxLayout* orderRows = nullptr;
    orderHost_ = column(s, 8, &orderRows);
    orderHost_->setObjectName("cloudOrder");
    l->addWidget(orderHost_);

    message_ = text(QString(), 12.5, dim, s);
    message_->setObjectName("cloudCommerceMessage");
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(message_);
    QBoxLayout* bottom = nullptr;
    QWidget* bottomRow = row(s, 10, &bottom);
    refresh_ = button(T::kRefresh, ButtonRole::standard, "cloudRefreshCommerce", bottomRow);
    connect(refresh_, &QAbstractButton::clicked, this, [this] { model_.refresh(); });
    bottom->addWidget(refresh_);
    progress_ = new kit::AmbrelBusyIndicator(16, bottomRow);
    progress_->setObjectName("cloudCommerceProgress");
    bottom->addWidget(progress_);
    bottom->addStretch(1);
    l->addWidget(bottomRow);

    refresh();
}

CloudMembershipPane::~CloudMembershipPane() {
    // The sheet's own closing would call back into the model being destroyed.
    delete review_.data();
}

void CloudMembershipPane::setCapabilities(const std::optional<CloudCapabilities>& capabilities) {
    model_.setCapabilities(capabilities);
}

void CloudMembershipPane::showEntitlements(const std::vector<CloudEntitlementRow>& rows) {
    kit::discardWidgets(entitlementRows_);
    for (const CloudEntitlementRow& entitlement : rows) {
        QBoxLayout* lines = nullptr;
        QWidget* r = column(entitlementsHost_, 3, &lines);
        r->setObjectName("cloudEntitlement");
        r->layout()->setContentsMargins(0, 4, 0, 4);
        QBoxLayout* top = nullptr;
        QWidget* topRow = row(r, 10, &top);
        top->addWidget(text(q(entitlement.source), 14, kit::primary(palette()), topRow, QFont::DemiBold), 1);
        QLabel* state = kit::plainLabel(q(entitlement.state), kit::font(11.5), secondary(this), topRow);
        state->setObjectName("cloudEntitlementState");
        top->addWidget(state);
        lines->addWidget(topRow);
        lines->addWidget(text(q(entitlement.period), 11.5, secondary(this), r));
        lines->addWidget(text(q(entitlement.units), 11.5, secondary(this), r));
        entitlementsHost_->layout()->addWidget(r);
        entitlementRows_.push_back(r);
    }
}

void CloudMembershipPane::showPlans(const std::vector<CloudPlanRow>& rows) {
    kit::discardWidgets(planRows_);
    for (const CloudPlanRow& plan : rows) {
        QBoxLayout* line = nullptr;
        QWidget* r = row(plansHost_, 12, &line);
        r->setObjectName("cloudPlan");
        QBoxLayout* texts = nullptr;
        QWidget* left = column(r, 3, &texts);
        texts->addWidget(text(q(plan.plan.title), 14, kit::primary(palette()), left, QFont::DemiBold));
        texts->addWidget(text(q(plan.detail), 11.5, secondary(this), left));
        line->addWidget(left, 1);
        line->addWidget(kit::plainLabel(q(plan.price), kit::font(14, QFont::Medium), kit::primary(palette()), r));
        auto* buy = button(T::kBuy, ButtonRole::standard, nullptr, r);
        buy->setObjectName(q(plan.buttonID));
        buy->setEnabled(plan.buyEnabled);
        connect(buy, &QAbstractButton::clicked, this, [this, p = plan.plan] { model_.openReview(p); });
        line->addWidget(buy);
        plansHost_->layout()->addWidget(r);
        planRows_.push_back(r);
    }
}

void CloudMembershipPane::showOrder(const std::optional<CloudOrderPresentation>& order) {
    if (order_) {
        order_->hide();
        order_->deleteLater();
        order_ = nullptr;
    }
    if (!order) return;
    QBoxLayout* l = nullptr;
    order_ = column(orderHost_, 8, &l);
    order_->setObjectName("cloudOrderView");
    l->addWidget(new kit::AmbrelDivider(0.55, 0, order_));
    QLabel* header = text(q(order->header), 14, kit::primary(palette()), order_, QFont::DemiBold);
    header->setObjectName("cloudOrderHeader");
    l->addWidget(header);
    QLabel* id = kit::plainLabel(q(order->orderId), monospaced(), secondary(this), order_);
    id->setObjectName("cloudOrderId");
    id->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    l->addWidget(id);
    l->addWidget(text(q(order->planLine), 13, kit::primary(palette()), order_));
    const QColor dim = secondary(this);
    switch (order->detail) {
        case CloudOrderDetail::developmentNote: {
            QWidget* note = symbolLine(T::kDevelopmentSymbol, T::kDevelopmentOrder, 12.5,
                                       kit::color(AmbrelTheme::systemOrange), order_);
            note->setObjectName("cloudDevelopmentOrder");
            l->addWidget(note);
            break;
        }
        case CloudOrderDetail::paymentCode: {
            // The presentation chose the code only when it encodes (refresh() asked).
            if (const auto code = CloudPaymentCode::encode(order->paymentCode.value_or(""))) {
                auto* image = new CloudPaymentCodeImage(*code, order_);
                image->setAccessibleName(T::kQRCodeLabel);
                l->addWidget(image, 0, Qt::AlignLeft);
            }
            l->addWidget(text(T::kQRCodeNote, 11.5, dim, order_));
            break;
        }
        case CloudOrderDetail::checkoutLink: {
            auto* checkout = button(T::kCheckout, ButtonRole::prominent, "cloudCheckout", order_);
            connect(checkout, &QAbstractButton::clicked, this, [this, link = order->checkoutLink.value_or("")] {
                if (openLink_ && !link.empty()) openLink_(link);
            });
            l->addWidget(checkout, 0, Qt::AlignLeft);
            l->addWidget(text(T::kCheckoutNote, 11.5, dim, order_));
            break;
        }
        case CloudOrderDetail::waiting: {
            QLabel* waiting = text(T::kWaiting, 11.5, dim, order_);
            waiting->setObjectName("cloudOrderWaiting");
            l->addWidget(waiting);
            break;
        }
        case CloudOrderDetail::none: break;
    }
    orderHost_->layout()->addWidget(order_);
}

void CloudMembershipPane::refresh() {
    CloudMembershipPresentation p = model_.presentation();
    // A code that cannot be drawn falls back to the checkout link or the waiting text.
    if (p.order && p.order->detail == CloudOrderDetail::paymentCode &&
        !CloudPaymentCode::encode(p.order->paymentCode.value_or("")))
        p = model_.presentation(false);

    if (!drawn_ || p.entitlements != shown_.entitlements) showEntitlements(p.entitlements);
    noEntitlements_->setVisible(p.entitlements.empty());
    invitation_->setVisible(p.showsInvitation);
    setFieldText(invitationCode_, q(model_.fields().invitationCode));
    redeem_->setEnabled(p.redeemEnabled);
    purchaseClosed_->setVisible(p.purchaseClosed);
    if (!drawn_ || p.plans != shown_.plans) showPlans(p.plans);
    plansHost_->setVisible(!p.purchaseClosed && !p.plans.empty());
    if (!drawn_ || p.order != shown_.order) showOrder(p.order);
    orderHost_->setVisible(p.order.has_value());
    const bool invitationAnswer = p.message && p.message->action == CloudCommerceAction::invitation;
    const bool overviewAnswer = p.message && p.message->action == CloudCommerceAction::overview;
    invitationMessage_->setVisible(invitationAnswer);
    setText(invitationMessage_, invitationAnswer ? q(p.message->text) : QString());
    message_->setVisible(overviewAnswer);
    setText(message_, overviewAnswer ? q(p.message->text) : QString());
    refresh_->setEnabled(p.refreshEnabled);
    progress_->setVisible(p.showsProgress);

    const auto& selected = model_.fields().selectedPlan;
    keepSheetOpenWhile<CloudPurchaseReviewSheet>(
        review_, p.review && selected,
        [this] {
            auto* sheet = new CloudPurchaseReviewSheet(model_, openLink_, this);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            return sheet;
        },
        [&](CloudPurchaseReviewSheet& sheet) { sheet.set(*selected, *p.review, model_.fields().accepted); });
    shown_ = std::move(p);
    drawn_ = true;
}

}  // namespace quenby::app
