#pragma once

// The product's round mark: the still, idle form of the floating panel's field
// artwork (a pale body with a ring of colour, three soft orbits and a thin
// rim). Rendered once per size and scale, then drawn from the cache.

#include <QImage>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace quenby::app::kit {

class AmbrelBrandOrb final : public QWidget {
public:
    explicit AmbrelBrandOrb(int size, QWidget* parent = nullptr);

    // Draws the mark filling `frame` (a square).
    static void paint(QPainter& painter, const QRectF& frame);
    // The artwork at `pixels` square on a transparent ground. Main thread only.
    static QImage render(int pixels);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quenby::app::kit
