#include "AmbrelKit/panel/AmbrelFieldArtwork.h"

#include <QConicalGradient>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ambrel {

namespace {

QColor rgb(double r, double g, double b, double opacity) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
}
QColor white(double opacity) { return rgb(1, 1, 1, opacity); }

QImage transparentImage(double size, double ratio) {
    const int pixels = std::max(1, static_cast<int>(std::lround(size * ratio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Colours spread evenly over a gradient.
template <class Gradient>
void spread(Gradient& gradient, const std::vector<QColor>& colours) {
    for (size_t i = 0; i < colours.size(); ++i)
        gradient.setColorAt(static_cast<double>(i) / static_cast<double>(colours.size() - 1), colours[i]);
}

// Draws `image` (a square of `size` points) at opacity, scaled and rotated about the centre.
void drawTransformed(QPainter& p, const QImage& image, double size, double scale, double rotation, double opacity) {
    p.save();
    p.setOpacity(p.opacity() * opacity);
    p.translate(size / 2, size / 2);
    p.rotate(rotation);
    p.scale(scale, scale);
    p.translate(-size / 2, -size / 2);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, size, size), image);
    p.restore();
}

struct OrbitShape {
    std::vector<QColor> colours;
    bool vertical;  // top to bottom, else top-left to bottom-right
    double lineWidth;
    double width, height;  // of each ellipse, × size
    double blur;           // × size points
};

OrbitShape orbitShape(AmbrelFieldLayer layer, double s) {
    using C = AmbrelFieldColor;
    switch (layer) {
    case AmbrelFieldLayer::broad:
        return {{C::sky(0.36), C::iris(0.62), C::warm(0.26), C::aqua(0.54), C::sky(0.28)}, false, 0.19 * s, 0.82,
                0.61, 0.045 * s};
    case AmbrelFieldLayer::focused:
        return {{C::aquaMist(0.16), C::deepBlue(0.48), C::iris(0.44), C::warm(0.20), C::sky(0.16)}, true, 0.115 * s,
                0.81, 0.60, 0.012 * s};
    default:
        return {{white(0.10), white(0.82), C::warmPearl(0.54), C::aquaMist(0.26), white(0.16)}, false,
                AmbrelFieldArtwork::causticLineWidth(s), 0.81, 0.60, s < 32 ? 0 : 0.0025 * s};
    }
}

QImage renderOrbits(AmbrelFieldLayer layer, double s, double energy, double ratio) {
    const OrbitShape orbit = orbitShape(layer, s);
    QImage strokes = transparentImage(s, ratio);
    {
        QPainter p(&strokes);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        const double w = orbit.width * s, h = orbit.height * s;
        for (double angle : {0.0, 60.0, 120.0}) {
            p.save();
            p.translate(s / 2, s / 2);
            p.rotate(angle);
            const QRectF rect(-w / 2, -h / 2, w, h);
            QLinearGradient gradient = orbit.vertical
                                           ? QLinearGradient(rect.center().x(), rect.top(), rect.center().x(),
                                                             rect.bottom())
                                           : QLinearGradient(rect.topLeft(), rect.bottomRight());
            spread(gradient, orbit.colours);
            QPen pen(QBrush(gradient), orbit.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(rect);
            p.restore();
        }
    }
    strokes = AmbrelFieldArtwork::blurred(strokes, orbit.blur * ratio);
    QImage out = transparentImage(s, ratio);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(ratio, ratio);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, s, s));
    p.setClipPath(circle);
    p.setOpacity(AmbrelFieldArtwork::orbitOpacity(layer, s, energy));
    p.drawImage(QRectF(0, 0, s, s), strokes);
    return out;
}

QImage renderBase(double s, double ratio, double breath, double drift) {
    using C = AmbrelFieldColor;
    QImage out = transparentImage(s, ratio);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(ratio, ratio);
    const QPointF centre(s / 2, s / 2);

    // Body.
    QRadialGradient body(QPointF(0.49 * s, 0.48 * s), 0.57 * s);
    body.setColorAt(0, C::mist());
    body.setColorAt(0.36, C::aquaMist());
    body.setColorAt(0.76, C::silver());
    body.setColorAt(1, white(0.98));
    const double bodyDiameter = s * (0.996 + 0.01 * breath);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(centre, bodyDiameter / 2, bodyDiameter / 2);

    // The ring of ambient colour: clockwise from the right, blurred.
    QImage ambient = transparentImage(s, ratio);
    {
        QPainter a(&ambient);
        a.setRenderHint(QPainter::Antialiasing);
        a.scale(ratio, ratio);
        // Qt's conical gradient runs counter-clockwise on screen: mirror the stops.
        QConicalGradient ring(centre, 0);
        const std::array<std::pair<double, QColor>, 5> stops{
            {{0, C::sky(0.54)}, {0.25, C::aqua(0.46)}, {0.5, C::warm(0.30)}, {0.74, C::iris(0.42)}, {1, C::sky(0.54)}}};
        for (const auto& [at, colour] : stops) ring.setColorAt(1 - at, colour);
        a.setPen(Qt::NoPen);
        a.setBrush(ring);
        const double radius = (s - 2 * 0.045 * s) / 2;
        a.drawEllipse(centre, radius, radius);
    }
    ambient = AmbrelFieldArtwork::blurred(ambient, 0.052 * s * ratio);
    drawTransformed(p, ambient, s, 1.012 - 0.018 * breath, 2.2 * drift, 0.54);

    // Rim.
    const double inset = 0.018 * s;
    const QRectF rim(inset, inset, s - 2 * inset, s - 2 * inset);
    QLinearGradient rimGradient(rim.topLeft(), rim.bottomRight());
    spread(rimGradient, {white(0.72), C::sky(0.16), C::warm(0.12), white(0.48)});
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(rimGradient), AmbrelFieldArtwork::rimLineWidth(s)));
    p.drawEllipse(rim);
    return out;
}

// One pass of a box blur of half-width `r` along rows (or columns).
void boxPass(QImage& image, int r, bool horizontal) {
    const int w = image.width(), h = image.height();
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    std::vector<std::array<int, 4>> line(static_cast<size_t>(length));
    const int window = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb* {
            return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l)) + i
                              : reinterpret_cast<QRgb*>(image.scanLine(i)) + l;
        };
        for (int i = 0; i < length; ++i) {
            const QRgb v = *at(i);
            line[static_cast<size_t>(i)] = {qAlpha(v), qRed(v), qGreen(v), qBlue(v)};
        }
        std::array<int, 4> sum{};
        auto sample = [&](int i) -> std::array<int, 4> {
            if (i < 0 || i >= length) return {0, 0, 0, 0};
            return line[static_cast<size_t>(i)];
        };
        for (int i = -r; i <= r; ++i) {
            const auto v = sample(i);
            for (int c = 0; c < 4; ++c) sum[static_cast<size_t>(c)] += v[static_cast<size_t>(c)];
        }
        for (int i = 0; i < length; ++i) {
            *at(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            const auto out = sample(i - r), in = sample(i + r + 1);
            for (size_t c = 0; c < 4; ++c) sum[c] += in[c] - out[c];
        }
    }
}

// The four layers composed as the still drawing shows them, without the shadow.
QImage composeField(double size, bool isActive, double ratio, double breath, double drift);

}  // namespace

QColor AmbrelFieldColor::silver(double o) { return rgb(0.94, 0.97, 0.98, o); }
QColor AmbrelFieldColor::mist(double o) { return rgb(0.76, 0.86, 0.92, o); }
QColor AmbrelFieldColor::aquaMist(double o) { return rgb(0.72, 0.88, 0.88, o); }
QColor AmbrelFieldColor::sky(double o) { return rgb(0.36, 0.66, 0.88, o); }
QColor AmbrelFieldColor::aqua(double o) { return rgb(0.34, 0.76, 0.71, o); }
QColor AmbrelFieldColor::iris(double o) { return rgb(0.51, 0.56, 0.86, o); }
QColor AmbrelFieldColor::warm(double o) { return rgb(0.96, 0.64, 0.56, o); }
QColor AmbrelFieldColor::warmPearl(double o) { return rgb(1.00, 0.84, 0.77, o); }
QColor AmbrelFieldColor::deepBlue(double o) { return rgb(0.27, 0.43, 0.62, o); }

AmbrelFieldArtwork::Shadow AmbrelFieldArtwork::shadow(double size, bool isActive) {
    const bool strong = isActive && size >= 40;
    const double factor = size < 40 ? 0.052 : (isActive ? 0.12 : 0.075);
    return {AmbrelFieldColor::sky(strong ? 0.16 : 0.09), size * factor};
}

AmbrelFieldArtwork::LayerTransform AmbrelFieldArtwork::stillTransform(AmbrelFieldLayer layer, bool a, double breath,
                                                                      double drift) {
    switch (layer) {
    case AmbrelFieldLayer::broad:
        return {(a ? 0.968 : 0.978) + (a ? 0.062 : 0.04) * breath, (a ? 3.2 : 2.1) * drift};
    case AmbrelFieldLayer::focused:
        return {1.02 - (a ? 0.04 : 0.026) * breath, -(a ? 4.6 : 3.0) * drift};
    case AmbrelFieldLayer::caustic:
        return {0.986 + (a ? 0.034 : 0.023) * breath, (a ? 5.8 : 3.6) * drift};
    default:
        return {1, 0};
    }
}

double AmbrelFieldArtwork::orbitOpacity(AmbrelFieldLayer layer, double size, double energy) {
    const bool small = size < 56;
    switch (layer) {
    case AmbrelFieldLayer::broad:
        return (small ? 0.31 : 0.44) * (0.45 + 0.13 * energy);
    case AmbrelFieldLayer::focused:
        return (small ? 0.19 : 0.30) * (0.28 + 0.11 * energy);
    case AmbrelFieldLayer::caustic:
        return (small ? 0.10 : 0.20) * (0.47 + 0.17 * energy);
    default:
        return 1;
    }
}

double AmbrelFieldArtwork::rimLineWidth(double size) { return std::max(0.007 * size, 0.36); }
double AmbrelFieldArtwork::causticLineWidth(double size) { return std::max(0.0068 * size, 0.42); }

QImage AmbrelFieldArtwork::renderLayer(AmbrelFieldLayer layer, double size, bool isActive, double ratio,
                                       double breath, double drift) {
    ratio = std::max(1.0, ratio);
    if (layer == AmbrelFieldLayer::base) return renderBase(size, ratio, breath, drift);
    return renderOrbits(layer, size, energy(isActive), ratio);
}

double AmbrelFieldArtwork::shadowMargin(double size, bool isActive) {
    return std::ceil(shadow(size, isActive).radius * 2.5);
}

QImage AmbrelFieldArtwork::renderShadow(double size, bool isActive, double ratio) {
    ratio = std::max(1.0, ratio);
    const double margin = shadowMargin(size, isActive);
    QImage image = transparentImage(size + 2 * margin, ratio);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow(size, isActive).colour);
        p.drawEllipse(QRectF(margin + 0.03 * size, margin + 0.03 * size, 0.94 * size, 0.94 * size));
    }
    return blurred(image, shadow(size, isActive).radius * ratio / 2);
}

namespace {
QImage composeField(double size, bool isActive, double ratio, double breath, double drift) {
    QImage out = transparentImage(size, ratio);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(ratio, ratio);
    p.drawImage(QRectF(0, 0, size, size),
                AmbrelFieldArtwork::renderLayer(AmbrelFieldLayer::base, size, isActive, ratio, breath, drift));
    for (auto layer : {AmbrelFieldLayer::broad, AmbrelFieldLayer::focused, AmbrelFieldLayer::caustic}) {
        const auto t = AmbrelFieldArtwork::stillTransform(layer, isActive, breath, drift);
        drawTransformed(p, AmbrelFieldArtwork::renderLayer(layer, size, isActive, ratio), size, t.scale, t.rotation,
                        1);
    }
    return out;
}
}  // namespace

QImage AmbrelFieldArtwork::render(double size, bool isActive, double ratio, double breath, double drift) {
    ratio = std::max(1.0, ratio);
    QImage out = transparentImage(size, ratio);
    QPainter p(&out);
    p.scale(ratio, ratio);
    const double margin = shadowMargin(size, isActive);
    p.drawImage(QRectF(-margin, -margin, size + 2 * margin, size + 2 * margin), renderShadow(size, isActive, ratio));
    p.drawImage(QRectF(0, 0, size, size), composeField(size, isActive, ratio, breath, drift));
    return out;
}

QImage AmbrelFieldArtwork::renderField(double size, bool isActive, double ratio) {
    return composeField(size, isActive, std::max(1.0, ratio), stillBreath, stillDrift);
}

void AmbrelFieldArtwork::paint(QPainter& painter, const QRectF& frame, bool isActive) {
    struct Cached {
        QImage shadow;
        QImage field;
    };
    static QHash<QString, Cached> cache;
    const qreal ratio = painter.device() ? std::max(1.0, painter.device()->devicePixelRatioF()) : 1.0;
    const double size = frame.width();
    const QString key = QString::number(size) + QLatin1Char('/') + QString::number(ratio) +
                        QLatin1Char(isActive ? 'a' : 'i');
    auto it = cache.find(key);
    if (it == cache.end()) {
        // The shadow apart from the field, so that it may spill outside the frame.
        it = cache.insert(key, {renderShadow(size, isActive, ratio),
                                composeField(size, isActive, ratio, stillBreath, stillDrift)});
    }
    const double margin = shadowMargin(size, isActive);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(frame.adjusted(-margin, -margin, margin, margin), it->shadow);
    painter.drawImage(frame, it->field);
    painter.restore();
}

QImage AmbrelFieldArtwork::blurred(const QImage& source, double radius) {
    if (radius < 0.5) return source;
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes approximate a Gaussian of this deviation.
    const int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4.0 * radius * radius + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, r, true);
        boxPass(image, r, false);
    }
    return image;
}

}  // namespace ambrel
