#include "QuenbyApp/period/views/PeriodCardBase.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"

namespace quenby::app::periodcard {

void paintCard(QPainter& painter, const QWidget& widget, qreal radius) {
    const QRectF card = QRectF(widget.rect()) - QMarginsF(kShadowMargins);
    kit::paintSurface(painter, card, radius, true, widget.palette());
}

bool showsFocus(const QWidget& widget) {
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QMargins cardMargins(int padding) {
    return kShadowMargins + QMargins(padding, padding, padding, padding);
}

QWidget* insetBox(QWidget* parent) {
    return new kit::AmbrelPaintedWidget(
        [](QPainter& p, const QRectF& r, const QPalette& palette) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(periodColor(WorkPeriodStyle::Role::inset, palette));
            p.drawRoundedRect(r, 10, 10);
        },
        parent);
}

// Button

PeriodCardButton::PeriodCardButton(const std::string& name, const std::string& accessibleName,
                                   const std::string& toolTip, QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(QString::fromStdString(name));
    setAccessibleName(QString::fromStdString(accessibleName));
    setToolTip(QString::fromStdString(toolTip).toHtmlEscaped());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void PeriodCardButton::paintFocus(QPainter& p, qreal radius) const {
    if (!showsFocus(*this)) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(periodColor(WorkPeriodStyle::Role::accent, palette(), 0.6), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

void PeriodCardButton::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void PeriodCardButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

// Card

PeriodCardView::PeriodCardView(AmbrelPeriodPresentation& period, const char* name, int minimumHeight, QWidget* parent)
    : QWidget(parent), period_(period) {
    setObjectName(name);
    const QMargins shadow = kShadowMargins;
    setMinimumWidth(310 + shadow.left() + shadow.right());
    if (minimumHeight > 0) setMinimumHeight(minimumHeight + shadow.top() + shadow.bottom());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

PeriodCardView::~PeriodCardView() {
    if (observer_) period_.removeChangeObserver(observer_);
}

void PeriodCardView::observe() {
    rebuild();
    observer_ = period_.addChangeObserver([this] { rebuild(); });
}

QList<QWidget*> PeriodCardView::buttons(const QString& prefix) const {
    QList<QWidget*> out;
    if (!content_) return out;
    for (QAbstractButton* button : content_->findChildren<QAbstractButton*>())
        if (button->objectName().startsWith(prefix)) out.push_back(button);
    return out;
}

void PeriodCardView::rebuild() {
    // The old content may hold the button or link being clicked: it goes at the next turn of the loop.
    if (content_) {
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    build(content_, column);
    column->addStretch(1);
    layout()->addWidget(content_);
    content_->show();
}

void PeriodCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCard(p, *this);
}

}  // namespace quenby::app::periodcard
