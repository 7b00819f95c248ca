#include "QuenbyApp/window/kit/AmbrelBrandOrb.h"

#include <QConicalGradient>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <vector>

namespace quenby::app::kit {

namespace {

// The field's colours (sRGB).
QColor field(double r, double g, double b, double opacity) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(opacity));
}
QColor silver(double o) { return field(0.94, 0.97, 0.98, o); }
QColor mist(double o) { return field(0.76, 0.86, 0.92, o); }
QColor aquaMist(double o) { return field(0.72, 0.88, 0.88, o); }
QColor sky(double o) { return field(0.36, 0.66, 0.88, o); }
QColor aqua(double o) { return field(0.34, 0.76, 0.71, o); }
QColor iris(double o) { return field(0.51, 0.56, 0.86, o); }
QColor warm(double o) { return field(0.96, 0.64, 0.56, o); }
QColor warmPearl(double o) { return field(1.00, 0.84, 0.77, o); }
QColor deepBlue(double o) { return field(0.27, 0.43, 0.62, o); }
QColor white(double o) { return field(1, 1, 1, o); }

// The still form: breath 0.42, no drift, idle energy.
constexpr double kBreath = 0.42;
constexpr double kEnergy = 0.76;

// An approximate Gaussian blur of about `radius`: down-scaled and scaled back
// up smoothly, twice.
QImage blurred(const QImage& image, double radius) {
    if (radius < 0.75) return image;
    const double factor = 1.0 + radius * 0.5;
    const QSize small(qMax(1, qRound(image.width() / factor)), qMax(1, qRound(image.height() / factor)));
    QImage out = image;
    for (int pass = 0; pass < 2; ++pass)
        out = out.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out;
}

QImage layerImage(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

struct OrbitLayer {
    std::vector<QColor> colours;
    bool vertical;  // top to bottom, else top-leading to bottom-trailing
    double lineWidth;
    double width, height;  // of each ellipse, × size
    double opacity;
    double blur;
    double scale;
};

void drawOrbits(QPainter& target, double s, const OrbitLayer& layer) {
    QImage image = layerImage(qRound(s));
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = layer.width * s, h = layer.height * s;
        for (double angle : {0.0, 60.0, 120.0}) {
            p.save();
            p.translate(s / 2, s / 2);
            p.rotate(angle);
            const QRectF rect(-w / 2, -h / 2, w, h);
            QLinearGradient gradient = layer.vertical ? QLinearGradient(rect.center().x(), rect.top(),
                                                                        rect.center().x(), rect.bottom())
                                                      : QLinearGradient(rect.topLeft(), rect.bottomRight());
            for (size_t i = 0; i < layer.colours.size(); ++i)
                gradient.setColorAt(static_cast<double>(i) / static_cast<double>(layer.colours.size() - 1),
                                    layer.colours[i]);
            p.setPen(QPen(QBrush(gradient), layer.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(rect);
            p.restore();
        }
    }
    image = blurred(image, layer.blur);
    target.save();
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, s, s));
    target.setClipPath(clip);
    target.setOpacity(layer.opacity);
    target.translate(s / 2, s / 2);
    target.scale(layer.scale, layer.scale);
    target.translate(-s / 2, -s / 2);
    target.drawImage(QRectF(0, 0, s, s), image);
    target.restore();
}

}  // namespace

AmbrelBrandOrb::AmbrelBrandOrb(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAccessibleName("Ambrel");
    setAttribute(Qt::WA_TranslucentBackground);
}

QImage AmbrelBrandOrb::render(int pixels) {
    const double s = pixels;
    QImage image = layerImage(pixels);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, s, s);

    // Shadow under the body.
    const double shadowRadius = s * (s < 40 ? 0.052 : 0.075);
    {
        QImage shadow = layerImage(pixels);
        QPainter sp(&shadow);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.setPen(Qt::NoPen);
        sp.setBrush(sky(0.09 * 2.5));
        sp.drawEllipse(frame.adjusted(s * 0.05, s * 0.05, -s * 0.05, -s * 0.05));
        sp.end();
        p.drawImage(frame, blurred(shadow, shadowRadius));
    }

    // Body.
    QRadialGradient body(QPointF(0.49 * s, 0.48 * s), 0.57 * s);
    body.setColorAt(0, mist(1));
    body.setColorAt(0.36, aquaMist(1));
    body.setColorAt(0.76, silver(1));
    body.setColorAt(1, white(0.98));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    const double bodyScale = 0.996 + 0.01 * kBreath;
    p.drawEllipse(QRectF(s / 2 - s * bodyScale / 2, s / 2 - s * bodyScale / 2, s * bodyScale, s * bodyScale));

    // The ring of ambient colour, blurred.
    {
        QImage ambient = layerImage(pixels);
        QPainter ap(&ambient);
        ap.setRenderHint(QPainter::Antialiasing);
        QConicalGradient ring(QPointF(s / 2, s / 2), 0);
        ring.setColorAt(0, sky(0.54));
        ring.setColorAt(0.25, aqua(0.46));
        ring.setColorAt(0.5, warm(0.30));
        ring.setColorAt(0.74, iris(0.42));
        ring.setColorAt(1, sky(0.54));
        ap.setPen(Qt::NoPen);
        ap.setBrush(ring);
        const double scale = 1.012 - 0.018 * kBreath;
        const double inset = 0.045 * s;
        const double d = (s - 2 * inset) * scale;
        ap.drawEllipse(QRectF(s / 2 - d / 2, s / 2 - d / 2, d, d));
        ap.end();
        p.save();
        p.setOpacity(0.54);
        p.drawImage(frame, blurred(ambient, 0.052 * s));
        p.restore();
    }

    // Rim.
    {
        const double inset = 0.018 * s;
        const QRectF rim = frame.adjusted(inset, inset, -inset, -inset);
        QLinearGradient gradient(rim.topLeft(), rim.bottomRight());
        gradient.setColorAt(0, white(0.72));
        gradient.setColorAt(1.0 / 3, sky(0.16));
        gradient.setColorAt(2.0 / 3, warm(0.12));
        gradient.setColorAt(1, white(0.48));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QBrush(gradient), std::max(0.007 * s, 0.36)));
        p.drawEllipse(rim);
    }

    const bool small = s < 56;
    drawOrbits(p, s,
               {{sky(0.36), iris(0.62), warm(0.26), aqua(0.54), sky(0.28)}, false, 0.19 * s, 0.82, 0.61,
                (small ? 0.31 : 0.44) * (0.45 + 0.13 * kEnergy), 0.045 * s, 0.978 + 0.04 * kBreath});
    drawOrbits(p, s,
               {{aquaMist(0.16), deepBlue(0.48), iris(0.44), warm(0.20), sky(0.16)}, true, 0.115 * s, 0.81, 0.60,
                (small ? 0.19 : 0.30) * (0.28 + 0.11 * kEnergy), 0.012 * s, 1.02 - 0.026 * kBreath});
    drawOrbits(p, s,
               {{white(0.10), white(0.82), warmPearl(0.54), aquaMist(0.26), white(0.16)}, false,
                std::max(0.0068 * s, 0.42), 0.81, 0.60, (small ? 0.10 : 0.20) * (0.47 + 0.17 * kEnergy),
                s < 32 ? 0 : 0.0025 * s, 0.986 + 0.023 * kBreath});
    p.end();
    return image;
}

void AmbrelBrandOrb::paint(QPainter& painter, const QRectF& frame) {
    static QHash<int, QImage> cache;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = qMax(1, qRound(frame.width() * ratio));
    auto it = cache.find(pixels);
    if (it == cache.end()) it = cache.insert(pixels, render(pixels));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(frame, *it);
    painter.restore();
}

void AmbrelBrandOrb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()));
}

}  // namespace quenby::app::kit
