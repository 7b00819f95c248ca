#include "AmbrelKit/panel/AmbrelSwapOverlay.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPainter>

namespace ambrel {

AmbrelSwapOverlay::AmbrelSwapOverlay(quenby::Scheduler& main, QWidget* host)
    : QWidget(host), progress_(main, 1, [this] { frame(); }) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    host->installEventFilter(this);
    hide();
}

QPixmap AmbrelSwapOverlay::picture(QWidget* view) {
    const qreal ratio = view->devicePixelRatioF();
    QPixmap out(view->size() * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    view->render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
    return out;
}

void AmbrelSwapOverlay::begin(QPixmap leaving, QRect leavingRect, QWidget* entering, double duration,
                              AmbrelTimingCurve timing, LookAt lookAt) {
    finish();
    progress_.set(0);
    leaving_ = std::move(leaving);
    leavingRect_ = leavingRect;
    lookAt_ = std::move(lookAt);
    enteringView_ = entering;
    if (entering) {
        if (auto* layout = parentWidget()->layout()) layout->activate();
        entering_ = picture(entering);
        enteringRect_ = QRect(entering->mapTo(parentWidget(), QPoint(0, 0)), entering->size());
        auto* hidden = new QGraphicsOpacityEffect(entering);
        hidden->setOpacity(0);
        entering->setGraphicsEffect(hidden);
    }
    running_ = true;
    setGeometry(parentWidget()->rect());
    raise();
    show();
    progress_.animate(1, duration, timing);
}

void AmbrelSwapOverlay::finish() {
    if (!running_) return;
    running_ = false;
    if (enteringView_) enteringView_->setGraphicsEffect(nullptr);
    enteringView_.clear();
    leaving_ = entering_ = QPixmap();
    hide();
    if (progress_.isAnimating()) progress_.set(1);
}

void AmbrelSwapOverlay::frame() {
    if (!running_) return;
    if (progress_.isAnimating()) update();
    else finish();
}

bool AmbrelSwapOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void AmbrelSwapOverlay::paintEvent(QPaintEvent*) {
    if (!running_ || !lookAt_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double p = progress_.value();
    const auto draw = [&](const QPixmap& picture, const QRect& rect, bool entering) {
        if (picture.isNull()) return;
        const AmbrelSwapLook look = lookAt_(entering, p);
        painter.save();
        painter.setOpacity(look.opacity);
        const QPointF centre = QRectF(rect).center() + look.offset;
        painter.translate(centre);
        painter.scale(look.scale, look.scale);
        painter.translate(-QRectF(rect).center());
        painter.drawPixmap(rect.topLeft(), picture);
        painter.restore();
    };
    draw(leaving_, leavingRect_, false);
    draw(entering_, enteringRect_, true);
}

}  // namespace ambrel
