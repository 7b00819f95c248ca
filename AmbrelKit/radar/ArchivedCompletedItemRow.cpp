#include "AmbrelKit/radar/ArchivedCompletedItemRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/radar/WorkRadarArchives.h"
#include "AmbrelKit/radar/WorkRadarControls.h"
#include "AmbrelKit/radar/WorkRadarDisclosure.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"

namespace ambrel {

ArchivedCompletedItemRow::ArchivedCompletedItemRow(AmbrelPanelActions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(13, 0, 13, 0);
    layout->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(WorkRadarStyle::symbolLabel("checkmark.circle.fill", WorkRadarStyle::color(WorkRadarTone::positive, 0.82), 15, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QFont struck = AmbrelPanelAppearance::font(12.5, QFont::Medium);
    struck.setStrikeOut(true);
    title_ = WorkRadarStyle::plainLabel(QString(), struck, WorkRadarStyle::label(0.8), this);
    completedAt_ = WorkRadarStyle::plainLabel(QString(), AmbrelPanelAppearance::font(10, QFont::Medium), WorkRadarStyle::label(0.72), this);
    texts->addWidget(title_);
    texts->addWidget(completedAt_);
    header->addLayout(texts, 1);
    header->addSpacing(8);
    restore_ = new WorkRadarHoverButton(this);
    restore_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    restore_->setLayoutDirection(Qt::LeftToRight);
    restore_->setFixedHeight(24);
    restore_->setToolTip(QString::fromUtf8(WorkRadarArchives::restoreToolTip));
    restore_->onHover([this](bool) { refreshRestore(); });
    QObject::connect(restore_, &QAbstractButton::clicked, this, [this] { actions_.restoreCompleted(item_); });
    header->addWidget(restore_);
    auto* headerBox = new QWidget(this);
    headerBox->setMinimumHeight(48);
    headerBox->setLayout(header);
    layout->addWidget(headerBox);
    records_ = new WorkRadarDisclosure(AmbrelPanelAppearance::font(11), this);
    records_->setTitle(QString::fromUtf8(WorkRadarArchives::groupedRecordsTitle));
    records_->setContentsMargins(0, 0, 0, 8);
    records_->hide();
    layout->addWidget(records_);
    refreshRestore();
}

void ArchivedCompletedItemRow::setItem(const AmbrelPanelState::ArchivedCompletedItem& item, const WorkRadarInput& input,
                                       quenby::Timestamp now, const QTimeZone& zone, const QLocale& locale) {
    item_ = item;
    title_->setText(qs(item.title()));
    title_->setToolTip(WorkRadarStyle::plainToolTip(qs(item.title())));
    completedAt_->setText(qs(WorkRadarArchives::completedAtLabel(item.disposition.createdAt, now, zone, locale)));
    restore_->setAccessibleName(qs(WorkRadarArchives::restoreAccessibleName(item.title())));
    const auto steps = item.item ? input.groupedItems(*item.item) : std::vector<quenby::ActiveWorkItem>{};
    records_->setVisible(!steps.empty());
    WorkRadarStyle::clearLayout(records_->contentLayout());
    for (const auto& step : steps) {
        auto* entry = new QWidget;
        auto* box = new QVBoxLayout(entry);
        box->setContentsMargins(0, 4, 0, 4);
        box->setSpacing(3);
        box->addWidget(WorkRadarStyle::plainLabel(qs(step.title), AmbrelPanelAppearance::font(11, QFont::Medium), WorkRadarStyle::label(), entry));
        box->addWidget(WorkRadarStyle::plainLabel(qs(step.currentMilestone), AmbrelPanelAppearance::font(11), WorkRadarStyle::secondary(), entry));
        records_->contentLayout()->addWidget(entry);
    }
}

void ArchivedCompletedItemRow::setScrolling(bool scrolling) {
    restore_->setHoverTracking(!scrolling);
    refreshRestore();
}

void ArchivedCompletedItemRow::refreshRestore() {
    const bool hover = restore_->isHovering();
    const QColor accent = WorkRadarStyle::color(WorkRadarTone::accent);
    restore_->setIcon(QIcon(WorkRadarStyle::symbol("arrow.uturn.backward", accent, 10)));
    restore_->setText(hover ? QString::fromUtf8(WorkRadarArchives::restoreTitle) : QString());
    restore_->setToolButtonStyle(hover ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    restore_->setFont(AmbrelPanelAppearance::font(10.5, QFont::DemiBold));
    const int padding = hover ? 8 : 6;
    QColor fill = accent;
    fill.setAlphaF(0.09f);
    restore_->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 12px; padding: 0px %1px; "
                                           "background: %2; color: %3; }")
                                .arg(padding)
                                .arg(fill.name(QColor::HexArgb), accent.name()));
}

void ArchivedCompletedItemRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    p.fillPath(shape, WorkRadarStyle::label(0.025));
    p.setPen(QPen(WorkRadarStyle::label(0.04), 0.6));
    p.drawPath(shape);
}

}  // namespace ambrel
