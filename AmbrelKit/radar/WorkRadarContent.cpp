#include "AmbrelKit/radar/WorkRadarContent.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/AmbrelWrappingLabel.h"
#include "AmbrelKit/radar/WorkRadarContentRows.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"

namespace ambrel {

namespace {

// A text that goes on below, inside a long word too (a path, an address), never past the row's edge.
QLabel* wrapping(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    return new AmbrelWrappingLabel(text, font, color, parent);
}

QWidget* contentRow(const WorkRadarContentRow& row, QWidget* parent) {
    const auto look = contentRoleLook(row.role);
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = WorkRadarStyle::symbolLabel(look.symbol, WorkRadarStyle::color(look.tone), 11, widget);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* title = WorkRadarStyle::plainLabel(QString::fromUtf8(look.title), AmbrelPanelAppearance::font(12.5),
                                             WorkRadarStyle::label(0.8), widget);
    title->setFixedWidth(44);
    layout->addWidget(title, 0, Qt::AlignTop);
    layout->addSpacing(2);
    layout->addWidget(wrapping(qs(row.text), AmbrelPanelAppearance::font(12.5), WorkRadarStyle::label(), widget),
                      1);
    return widget;
}

}  // namespace

WorkRadarContent::WorkRadarContent(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(8);
    layout->addLayout(rows_);

    auto* line = new QHBoxLayout;
    line->setSpacing(5);
    line->setContentsMargins(0, 2, 0, 0);
    line->addWidget(WorkRadarStyle::symbolLabel("clock", WorkRadarStyle::label(0.72), 10, this));
    activity_ = WorkRadarStyle::plainLabel(QString(), AmbrelPanelAppearance::font(10.5, QFont::Medium), WorkRadarStyle::label(0.72), this);
    line->addWidget(activity_);
    line->addStretch(1);
    line->addSpacing(8);
    toggle_ = WorkRadarStyle::textButton(QString(), AmbrelPanelAppearance::font(10.5, QFont::Medium), WorkRadarStyle::label(0.72), this);
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setLayoutDirection(Qt::RightToLeft);  // the chevron after the text
    toggle_->setIconSize(QSize(8, 8));
    line->addWidget(toggle_);
    layout->addLayout(line);

    details_ = new QWidget(this);
    detailsLayout_ = new QVBoxLayout(details_);
    detailsLayout_->setContentsMargins(0, 0, 0, 0);
    detailsLayout_->setSpacing(6);
    layout->addWidget(details_);

    QObject::connect(toggle_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
}

void WorkRadarContent::setItem(const quenby::ActiveWorkItem& item, const std::string& activityLabel) {
    if (item == item_ && activityLabel == activityLabel_ && rows_->count() > 0) return;
    item_ = item;
    activityLabel_ = activityLabel;
    rebuild();
}

void WorkRadarContent::setExpanded(bool expanded) {
    expanded_ = expanded;
    rebuild();
}

void WorkRadarContent::rebuild() {
    WorkRadarStyle::clearLayout(rows_);
    for (const auto& row : workRadarContentRows(item_)) rows_->addWidget(contentRow(row, this));
    if (const auto note = workRadarShelvedNote(item_)) {
        rows_->addWidget(wrapping(qs(*note), AmbrelPanelAppearance::font(11), WorkRadarStyle::secondary(), this));
    }
    activity_->setText(qs(activityLabel_));

    toggle_->setText(qs(detailToggleTitle(expanded_)));
    toggle_->setIcon(QIcon(WorkRadarStyle::symbol(expanded_ ? "chevron.up" : "chevron.down", WorkRadarStyle::label(0.72), 8)));
    toggle_->setAccessibleName(qs(detailToggleAccessibleName(expanded_, item_.title)));
    toggle_->setObjectName(qs(detailToggleIdentifier(item_)));

    WorkRadarStyle::clearLayout(detailsLayout_);
    details_->setVisible(expanded_);
    if (!expanded_) return;
    auto* divider = new QFrame(details_);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(
        QStringLiteral("color: %1;").arg(WorkRadarStyle::appearance().separator().name(QColor::HexArgb)));
    detailsLayout_->addWidget(divider);
    const auto heading = [&](const char* text) {
        detailsLayout_->addWidget(WorkRadarStyle::plainLabel(QString::fromUtf8(text), AmbrelPanelAppearance::font(10.5, QFont::Medium),
                                                             WorkRadarStyle::label(0.72), details_));
    };
    const auto detail = [&](const std::string& text) {
        detailsLayout_->addWidget(
            wrapping(qs(text), AmbrelPanelAppearance::font(12.5), WorkRadarStyle::label(), details_));
    };
    heading("详细进展");
    detail(item_.currentMilestone);
    if (const auto blocker = workRadarBlockerDetail(item_)) {
        heading("当前未决信息");
        detail(*blocker);
    }
}

}  // namespace ambrel
