#include "QuenbyApp/period/views/PeriodCardBase.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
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

QWidget* symbol(const std::string& name, const WorkPeriodColor& color, int pixels, QWidget* parent) {
    auto* widget = new kit::AmbrelPaintedWidget(
        [name, color, pixels](QPainter& p, const QRectF& r, const QPalette& palette) {
            const QPixmap pixmap =
                kit::symbolPixmap(name, periodColor(color, palette), pixels, p.device()->devicePixelRatioF());
            p.drawPixmap(QPointF(r.center().x() - pixels / 2.0, r.center().y() - pixels / 2.0), pixmap);
        },
        parent);
    widget->setFixedSize(pixels, pixels);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    return widget;
}

QWidget* divider(QWidget* parent) {
    auto* line = new kit::AmbrelPaintedWidget(
        [](QPainter& p, const QRectF& r, const QPalette& palette) {
            p.fillRect(r, periodColor(WorkPeriodStyle::Role::border, palette));
        },
        parent);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return line;
}

PeriodChangeFollower::PeriodChangeFollower(AmbrelPeriodPresentation& period, std::function<void()> changed)
    : period_(period) {
    observer_ = period_.addChangeObserver([alive = alive_.token(), changed = std::move(changed)] {
        if (OwnerGuard::alive(alive)) changed();
    });
}

PeriodChangeFollower::~PeriodChangeFollower() {
    alive_.retire();
    period_.removeChangeObserver(observer_);
}

QWidget* replaceContent(QWidget& host, QWidget* old, const std::function<void(QWidget* content)>& build) {
    if (old != nullptr) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (host.layout() == nullptr) {
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
    }
    auto* content = new QWidget(&host);
    build(content);
    host.layout()->addWidget(content);
    content->show();
    return content;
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
    : QWidget(parent), period_(period), follower_(period, [this] { rebuild(); }) {
    setObjectName(name);
    const QMargins shadow = kShadowMargins;
    setMinimumWidth(310 + shadow.left() + shadow.right());
    if (minimumHeight > 0) setMinimumHeight(minimumHeight + shadow.top() + shadow.bottom());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

PeriodCardView::~PeriodCardView() = default;

void PeriodCardView::observe() {
    rebuild();
}

QList<QWidget*> PeriodCardView::buttons(const QString& prefix) const {
    QList<QWidget*> out;
    if (!content_) return out;
    for (QAbstractButton* button : content_->findChildren<QAbstractButton*>())
        if (button->objectName().startsWith(prefix)) out.push_back(button);
    return out;
}

void PeriodCardView::rebuild() {
    if (!takeContent() && content_ != nullptr) return;
    content_ = replaceContent(*this, content_, [this](QWidget* content) {
        auto* column = new QVBoxLayout(content);
        build(content, column);
        column->addStretch(1);
    });
}

void PeriodCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCard(p, *this);
}

}  // namespace quenby::app::periodcard
