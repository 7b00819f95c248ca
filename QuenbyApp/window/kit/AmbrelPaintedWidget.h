#pragma once

// A widget that only paints its own ground through a function, behind its
// children: the window backdrop, a material band, an inset row, a surface.

#include <QWidget>

#include <functional>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

class QPainter;

namespace quenby::app::kit {

class AmbrelPaintedWidget final : public QWidget {
public:
    // `paint` draws the widget's rectangle with its palette.
    using Paint = std::function<void(QPainter&, const QRectF&, const QPalette&)>;
    AmbrelPaintedWidget(Paint paint, QWidget* parent);

    // The window's backdrop gradient.
    static AmbrelPaintedWidget* windowBackdrop(QWidget* parent);
    // A band of translucent material.
    static AmbrelPaintedWidget* materialBand(Material material, QWidget* parent);
    // A flat row inside a card.
    static AmbrelPaintedWidget* insetRow(QWidget* parent);
    // A rounded surface without a shadow.
    static AmbrelPaintedWidget* surface(qreal radius, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Paint paint_;
};

}  // namespace quenby::app::kit
