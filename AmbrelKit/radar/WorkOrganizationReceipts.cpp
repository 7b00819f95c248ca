#include "AmbrelKit/radar/WorkOrganizationReceipts.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/radar/WorkOrganizationEntry.h"
#include "AmbrelKit/radar/WorkRadarDisclosure.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"

namespace ambrel {

using P = WorkOrganizationPresentation;

WorkOrganizationReceipts::WorkOrganizationReceipts(AmbrelPanelActions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions) {
    setObjectName(QStringLiteral("work-organization-receipts"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    group_ = new WorkRadarDisclosure(AmbrelPanelAppearance::font(11), this);
    layout->addWidget(group_);
    entries_ = WorkOrganizationEntry::list(group_);
    hide();
}

void WorkOrganizationReceipts::setInput(const WorkRadarInput& input) {
    auto receipts = P::receipts(input.state.allOrganizationItems);
    setVisible(!receipts.empty());
    if (receipts == receipts_) return;
    receipts_ = std::move(receipts);
    group_->setTitle(qs(P::receiptsTitle(receipts_.size())));
    rebuild();
}

void WorkOrganizationReceipts::rebuild() {
    WorkRadarStyle::clearLayout(entries_->layout());
    for (const auto& receipt : receipts_) {
        auto* layout = WorkOrganizationEntry::add(entries_, qs(receipt.item.title), qs(receipt.reason));
        QWidget* entry = layout->parentWidget();
        if (receipt.proof) layout->addWidget(WorkRadarDisclosure::proof(qs(receipt.proof->quote), entry));
        auto* reverse = WorkRadarStyle::textButton(QString::fromUtf8(P::reverseTitle), AmbrelPanelAppearance::font(11),
                                                   WorkRadarStyle::color(WorkRadarTone::accent), entry);
        QObject::connect(reverse, &QAbstractButton::clicked, this,
                         [this, action = P::reversalAction(receipt)] { actions_.performOrganization({action}); });
        layout->addWidget(reverse, 0, Qt::AlignLeft);
    }
}

}  // namespace ambrel
