#include "AmbrelKit/radar/WorkStatusPicker.h"

#include <QEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"

namespace ambrel {

namespace {

void paintBadge(QPainter& p, const QRectF& circle, const QColor& fill, std::string_view symbol, const QColor& tint) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    const QPixmap icon = WorkRadarStyle::symbol(symbol, tint, 12);
    p.drawPixmap(QPointF(circle.center().x() - 6, circle.center().y() - 6), icon);
}

}  // namespace

WorkStatusPickerRow::WorkStatusPickerRow(const WorkStatusPickerEntry& entry, QWidget* parent)
    : QAbstractButton(parent), entry_(entry) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromUtf8(entry.look.title));
    setAttribute(Qt::WA_Hover);
}

void WorkStatusPickerRow::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void WorkStatusPickerRow::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void WorkStatusPickerRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tone = WorkRadarStyle::color(entry_.look.tone);
    if (hovering_) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        p.fillPath(path, WorkRadarStyle::color(entry_.look.tone, 0.1));
    }
    const QRectF circle(8, (height() - 25) / 2.0, 25, 25);
    paintBadge(p, circle, WorkRadarStyle::color(entry_.look.tone, 0.14), entry_.look.symbol, tone);
    p.setPen(WorkRadarStyle::label());
    p.setFont(AmbrelPanelAppearance::font(12, QFont::DemiBold));
    p.drawText(QRectF(circle.right() + 9, 0, width() - 80, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromUtf8(entry_.look.title));
    if (entry_.isSelected) {
        p.drawPixmap(QPointF(width() - 8 - 11, (height() - 11) / 2.0), WorkRadarStyle::symbol("checkmark", tone, 11));
    }
}

WorkStatusPicker::WorkStatusPicker(quenby::ActiveWorkItemStatus currentStatus, bool hasManualCorrection,
                                   std::function<void(quenby::ActiveWorkItemStatus)> selectStatus,
                                   std::function<void()> restoreAutomaticStatus, QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    const auto model = workStatusPickerRows(currentStatus, hasManualCorrection);
    setFixedWidth(224);
    setAttribute(Qt::WA_DeleteOnClose);
    // A pop-up has no translucency: the panel's surface colour, opaque.
    QColor fill = WorkRadarStyle::appearance().surfaceFill();
    fill.setAlphaF(1);
    setStyleSheet(QStringLiteral("WorkStatusPicker, QFrame { background: %1; }").arg(fill.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(10, 10, 10, 8);
    header->setSpacing(3);
    header->addWidget(WorkRadarStyle::plainLabel(QString::fromUtf8(WorkStatusPickerRows::title),
                                                 AmbrelPanelAppearance::font(13, QFont::DemiBold), WorkRadarStyle::label(), this));
    header->addWidget(WorkRadarStyle::plainLabel(QString::fromUtf8(WorkStatusPickerRows::subtitle),
                                                 AmbrelPanelAppearance::font(10.5, QFont::Medium), WorkRadarStyle::label(0.8),
                                                 this));
    layout->addLayout(header);

    for (const auto& entry : model.entries) {
        auto* row = new WorkStatusPickerRow(entry, this);
        rows_.push_back(row);
        layout->addWidget(row);
        QObject::connect(row, &QAbstractButton::clicked, this, [select = selectStatus, status = entry.status] {
            if (select) select(status);
        });
    }
    if (model.showsRestore) {
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(
            QStringLiteral("color: %1;").arg(WorkRadarStyle::appearance().separator().name(QColor::HexArgb)));
        layout->addSpacing(5);
        layout->addWidget(divider);
        layout->addSpacing(5);
        auto* restore = new QToolButton(this);
        restore->setAutoRaise(true);
        restore->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        restore->setIcon(QIcon(WorkRadarStyle::symbol(WorkStatusPickerRows::restoreSymbol, WorkRadarStyle::label(0.8), 12)));
        restore->setText(QString::fromUtf8(WorkStatusPickerRows::restoreTitle));
        restore->setFont(AmbrelPanelAppearance::font(12, QFont::Medium));
        restore->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px 8px; color: %1; }")
                                   .arg(WorkRadarStyle::label().name(QColor::HexArgb)));
        restore->setCursor(Qt::PointingHandCursor);
        layout->addWidget(restore, 0, Qt::AlignLeft);
        restore_ = restore;
        QObject::connect(restore, &QToolButton::clicked, this, [restoreAutomatic = restoreAutomaticStatus] {
            if (restoreAutomatic) restoreAutomatic();
        });
    }
}

}  // namespace ambrel
