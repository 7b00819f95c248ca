#include "AmbrelKit/radar/WorkOrganizationReview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/radar/WorkOrganizationPresentation.h"
#include "AmbrelKit/radar/WorkOrganizationEntry.h"
#include "AmbrelKit/radar/WorkRadarDisclosure.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"

namespace ambrel {

using P = WorkOrganizationPresentation;

WorkOrganizationReview::WorkOrganizationReview(AmbrelPanelActions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    group_ = new WorkRadarDisclosure(AmbrelPanelAppearance::font(11), this);
    layout->addWidget(group_);

    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 6, 0, 6);
    headerLayout->addWidget(WorkRadarStyle::plainLabel(QString::fromUtf8(P::reviewHint), AmbrelPanelAppearance::font(11),
                                                       WorkRadarStyle::secondary(), header),
                            1);
    const QColor accent = WorkRadarStyle::color(WorkRadarTone::accent);
    acceptAll_ = WorkRadarStyle::textButton(QString::fromUtf8(P::acceptAllTitle), AmbrelPanelAppearance::font(11), accent, header);
    keepAll_ = WorkRadarStyle::textButton(QString::fromUtf8(P::keepTitle), AmbrelPanelAppearance::font(11), accent, header);
    headerLayout->addWidget(acceptAll_);
    headerLayout->addWidget(keepAll_);
    group_->contentLayout()->addWidget(header);
    // Each press acts on the proposals listed at that moment.
    QObject::connect(acceptAll_, &QAbstractButton::clicked, this, [this] { review(reviews_, true); });
    QObject::connect(keepAll_, &QAbstractButton::clicked, this, [this] { review(reviews_, false); });
    entries_ = WorkOrganizationEntry::list(group_);
    hide();
}

void WorkOrganizationReview::review(const std::vector<quenby::ActiveWorkItem>& items, bool accept) {
    auto actions = P::reviewActions(items, accept);
    if (!actions.empty()) actions_.performOrganization(actions);
}

void WorkOrganizationReview::setInput(const WorkRadarInput& input) {
    auto reviews = P::reviews(input.state.allOrganizationItems);
    setVisible(!reviews.empty());
    if (reviews == reviews_ && input.state.allOrganizationItems == allItems_) return;
    reviews_ = std::move(reviews);
    allItems_ = input.state.allOrganizationItems;
    group_->setTitle(qs(P::reviewTitle(reviews_.size())));
    rebuild();
}

void WorkOrganizationReview::rebuild() {
    WorkRadarStyle::clearLayout(entries_->layout());
    const QColor accent = WorkRadarStyle::color(WorkRadarTone::accent);
    for (const auto& item : reviews_) {
        const auto& proposal = *item.organizationProposal;
        auto* layout = WorkOrganizationEntry::add(entries_, qs(item.title), qs(proposal.reason));
        QWidget* entry = layout->parentWidget();
        if (const auto target = P::targetLine(item, allItems_)) {
            layout->addWidget(WorkRadarStyle::plainLabel(qs(*target), AmbrelPanelAppearance::font(11), WorkRadarStyle::label(), entry));
        }
        layout->addWidget(WorkRadarDisclosure::proof(qs(proposal.proof.quote), entry));
        auto* buttons = new QHBoxLayout;
        auto* accept = WorkRadarStyle::textButton(QString::fromUtf8(P::acceptTitle), AmbrelPanelAppearance::font(11), accent, entry);
        auto* keep = WorkRadarStyle::textButton(QString::fromUtf8(P::keepTitle), AmbrelPanelAppearance::font(11), accent, entry);
        QObject::connect(accept, &QAbstractButton::clicked, this, [this, item] { review({item}, true); });
        QObject::connect(keep, &QAbstractButton::clicked, this, [this, item] { review({item}, false); });
        buttons->addWidget(accept);
        buttons->addWidget(keep);
        buttons->addStretch(1);
        layout->addLayout(buttons);
    }
}

void WorkOrganizationReview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(shape, WorkRadarStyle::secondary(0.3 * 0.25));
}

}  // namespace ambrel
