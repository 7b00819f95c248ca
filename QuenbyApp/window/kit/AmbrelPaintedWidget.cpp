#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"

#include <QPainter>

#include <utility>

namespace quenby::app::kit {

namespace {
// Strokes sit on the half pixel, inside the widget.
QRectF inset(const QRectF& rect) { return rect.adjusted(0.5, 0.5, -0.5, -0.5); }
}  // namespace

AmbrelPaintedWidget::AmbrelPaintedWidget(Paint paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {}

void AmbrelPaintedWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint_(p, QRectF(rect()), palette());
}

AmbrelPaintedWidget* AmbrelPaintedWidget::windowBackdrop(QWidget* parent) {
    return new AmbrelPaintedWidget(
        [](QPainter& p, const QRectF& r, const QPalette& palette) { paintWindowBackdrop(p, r, palette); }, parent);
}

AmbrelPaintedWidget* AmbrelPaintedWidget::materialBand(Material material, QWidget* parent) {
    return new AmbrelPaintedWidget(
        [material](QPainter& p, const QRectF& r, const QPalette& palette) {
            p.fillRect(r, materialColor(material, palette));
        },
        parent);
}

AmbrelPaintedWidget* AmbrelPaintedWidget::insetRow(QWidget* parent) {
    return new AmbrelPaintedWidget(
        [](QPainter& p, const QRectF& r, const QPalette& palette) { paintInsetRow(p, inset(r), palette); }, parent);
}

AmbrelPaintedWidget* AmbrelPaintedWidget::surface(qreal radius, QWidget* parent) {
    return new AmbrelPaintedWidget(
        [radius](QPainter& p, const QRectF& r, const QPalette& palette) {
            paintSurface(p, inset(r), radius, false, palette);
        },
        parent);
}

}  // namespace quenby::app::kit
