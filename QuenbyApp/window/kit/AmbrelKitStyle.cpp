#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>
#include <QWidget>

#include <map>

namespace quenby::app::kit {

namespace {

constexpr const char* kSymbolDirectory = "/usr/share/bootstrap-icons/svg/";

// System symbol names to bootstrap-icons files.
const std::map<std::string, QString>& symbolFiles() {
    static const std::map<std::string, QString> table = {
        {"macwindow", "window"},
        {"eye.slash", "eye-slash"},
        {"sparkles", "stars"},
        {"pause.fill", "pause-fill"},
        {"play.fill", "play-fill"},
        {"arrow.triangle.2.circlepath", "arrow-repeat"},
        {"square.and.arrow.down", "box-arrow-in-down"},
        {"lock.open", "unlock"},
        {"arrow.clockwise", "arrow-clockwise"},
        {"arrow.up.circle.fill", "arrow-up-circle-fill"},
        {"arrow.up.circle", "arrow-up-circle"},
        {"power", "power"},
        {"house", "house"},
        {"brain.head.profile", "lightbulb"},
        {"point.3.connected.trianglepath.dotted", "diagram-3"},
        {"cpu", "cpu"},
        {"person.crop.circle", "person-circle"},
        {"eye.trianglebadge.exclamationmark", "eye"},
        {"gearshape", "gear"},
        {"cloud", "cloud"},
        {"link", "link-45deg"},
        {"hand.raised.fill", "hand-index-thumb-fill"},
        {"lock.shield", "shield-lock"},
        {"hourglass", "hourglass-split"},
        {"checkmark.circle.fill", "check-circle-fill"},
        {"circle", "circle"},
        {"shippingbox", "box-seam"},
        {"person.crop.circle.badge.xmark", "person-x"},
        {"arrow.right.circle", "arrow-right-circle"},
        {"clock", "clock"},
        {"lock.fill", "lock-fill"},
        {"wifi.exclamationmark", "wifi-off"},
        {"exclamationmark.triangle.fill", "exclamation-triangle-fill"},
        {"ellipsis", "three-dots"},
        {"book.closed", "book"},
        {"chevron.left.forwardslash.chevron.right", "code-slash"},
        {"paperplane.fill", "send-fill"},
        {"terminal.fill", "terminal-fill"},
        {"app", "app"},
        {"xmark", "x-lg"},
        {"checklist", "list-check"},
        // The memory, history and capture pages.
        {"pause.circle.fill", "pause-circle-fill"},
        {"person.crop.circle.badge.questionmark", "person-exclamation"},
        {"brain", "lightbulb"},
        {"info.circle", "info-circle"},
        {"info.circle.fill", "info-circle-fill"},
        {"chevron.up.chevron.down", "chevron-expand"},
        {"shippingbox.fill", "box-seam-fill"},
        {"doc.on.doc", "files"},
        {"archivebox.fill", "archive-fill"},
        {"magnifyingglass", "search"},
        {"text.magnifyingglass", "search"},
        {"ellipsis.circle", "three-dots"},
        {"bubble.left.and.text.bubble.right", "chat-left-text"},
        {"folder", "folder"},
        {"rectangle.3.group.bubble", "collection"},
        {"xmark.circle.fill", "x-circle-fill"},
        {"chevron.down", "chevron-down"},
        {"chevron.up", "chevron-up"},
        {"lock.shield.fill", "shield-lock-fill"},
        {"text.cursor", "cursor-text"},
        {"eye.slash.fill", "eye-slash-fill"},
        {"internaldrive.fill", "device-hdd-fill"},
        {"trash", "trash"},
        {"plus.app", "plus-square"},
        {"globe", "globe"},
        {"exclamationmark.circle.fill", "exclamation-circle-fill"},
        {"arrow.clockwise.circle", "arrow-clockwise"},
        {"externaldrive.badge.exclamationmark", "exclamation-diamond"},
        // First-launch setup.
        {"eye", "eye"},
        {"lock.circle", "lock"},
        // The general page and the work markers.
        {"gearshape.fill", "gear-fill"},
        {"bookmark", "bookmark"},
        {"chevron.right", "chevron-right"},
        // The recommendation page.
        {"bell.badge.fill", "bell-fill"},
        {"safari", "compass"},
        {"doc", "file-earmark"},
        {"arrow.up.forward", "arrow-up-right"},
        // The day and week review.
        {"chevron.left", "chevron-left"},
        {"chart.bar.xaxis", "bar-chart-line"},
        {"chart.bar", "bar-chart"},
        {"checkmark.circle", "check-circle"},
        {"arrow.triangle.branch", "signpost-split"},
        {"arrow.up.right", "arrow-up-right"},
        {"text.alignleft", "text-left"},
        {"arrow.left.arrow.right", "arrow-left-right"},
        {"plus", "plus-lg"},
        {"checkmark", "check-lg"},
        {"arrow.uturn.backward", "arrow-counterclockwise"},
        {"minus", "dash-lg"},
        {"arrow.turn.down.right", "arrow-return-right"},
        {"arrow.down", "arrow-down"},
        // The connectors page and the suite's sheet.
        {"exclamationmark.circle", "exclamation-circle"},
        {"calendar", "calendar3"},
        {"arrow.up.right.square", "box-arrow-up-right"},
        {"bubble.left.and.bubble.right.fill", "chat-dots-fill"},
        {"bolt.fill", "lightning-fill"},
        {"hand.raised", "hand-index-thumb"},
        {"creditcard", "credit-card"},
        {"checkmark.shield", "shield-check"},
        {"hammer", "hammer"},
        {"network.slash", "wifi-off"},
    };
    return table;
}

QColor withOpacity(QColor c, qreal opacity) {
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

QColor white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)); }
QColor black(qreal opacity) { return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)); }

// What each symbol image was drawn from, by the image's cache key, so that a
// view's images can be drawn again in another colour.
struct SymbolSource {
    std::string symbol;
    QColor color;
    int pixels;
    qreal devicePixelRatio;
};

QHash<qint64, SymbolSource>& symbolSources() {
    static QHash<qint64, SymbolSource> sources;
    return sources;
}

}  // namespace

QFont font(qreal pixels, QFont::Weight weight) {
    QFont f(kFontFamily);
    f.setPixelSize(qMax(1, qRound(pixels)));
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QColor color(const ThemeColor& v) {
    return QColor::fromRgbF(static_cast<float>(v.red), static_cast<float>(v.green), static_cast<float>(v.blue),
                            static_cast<float>(v.alpha));
}

QLabel* plainLabel(const QString& text, const QFont& f, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(f);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor primary(const QPalette& palette, qreal opacity) {
    return withOpacity(palette.color(QPalette::WindowText), opacity);
}

QColor tint(KitTint tint, const QPalette& palette, qreal opacity) {
    switch (tint) {
        case KitTint::primary: return primary(palette, opacity);
        case KitTint::secondary: return primary(palette, 0.56 * opacity);
        case KitTint::tertiary: return primary(palette, 0.34 * opacity);
        case KitTint::accent: return withOpacity(color(AmbrelTheme::accent), opacity);
        case KitTint::violet: return withOpacity(color(AmbrelTheme::violet), opacity);
        case KitTint::positive: return withOpacity(color(AmbrelTheme::positive), opacity);
        case KitTint::warning: return withOpacity(color(AmbrelTheme::warning), opacity);
        case KitTint::risk: return withOpacity(color(AmbrelTheme::risk), opacity);
        case KitTint::orange: return withOpacity(color(AmbrelTheme::systemOrange), opacity);
        case KitTint::green: return withOpacity(color(AmbrelTheme::systemGreen), opacity);
        case KitTint::red: return withOpacity(color(AmbrelTheme::systemRed), opacity);
    }
    return primary(palette, opacity);
}

QPixmap symbolPixmap(const std::string& symbol, const QColor& color, int pixels, qreal devicePixelRatio) {
    // Views ask for the same few symbols on every paint: each is drawn from its
    // file once per colour, size and scale. Main thread only.
    static QHash<QString, QPixmap> drawn;
    const QString key = QString("%1|%2|%3|%4")
                            .arg(QString::fromStdString(symbol))
                            .arg(color.rgba())
                            .arg(pixels)
                            .arg(devicePixelRatio);
    if (auto it = drawn.constFind(key); it != drawn.constEnd()) return *it;
    const int device = qMax(1, qRound(pixels * devicePixelRatio));
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const auto found = symbolFiles().find(symbol);
    const QString path = found == symbolFiles().end() ? QString() : kSymbolDirectory + found->second + ".svg";
    const QPixmap shape = path.isEmpty() || !QFileInfo::exists(path) ? QPixmap() : QIcon(path).pixmap(device, device);
    if (!shape.isNull()) {
        p.drawPixmap(QRect(0, 0, device, device), shape);
        // The icons are drawn in one colour: keep their shape, take the tint.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(device * 0.25, device * 0.25, device * 0.5, device * 0.5));
    }
    p.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    drawn.insert(key, pixmap);
    symbolSources().insert(pixmap.cacheKey(), {symbol, color, pixels, devicePixelRatio});
    return pixmap;
}

QPixmap recolouredSymbol(const QPixmap& pixmap, const std::function<QColor(const QColor&)>& recolour) {
    const auto source = symbolSources().constFind(pixmap.cacheKey());
    if (source == symbolSources().constEnd()) return pixmap;
    const QColor next = recolour(source->color);
    if (!next.isValid() || next == source->color) return pixmap;
    return symbolPixmap(source->symbol, next, source->pixels, source->devicePixelRatio);
}

QColor materialColor(Material material, const QPalette& palette) {
    const QColor base = isDark(palette) ? QColor(44, 46, 52) : QColor(252, 252, 254);
    switch (material) {
        case Material::thin: return withOpacity(base, 0.55);
        case Material::regular: return withOpacity(base, 0.74);
        case Material::thick: return withOpacity(base, 0.9);
    }
    return base;
}

void paintSurface(QPainter& p, const QRectF& rect, qreal radius, bool shadow, const QPalette& palette,
                  Material material) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (shadow) {
        // A soft shadow 6 below: a few widening, fading rounded rectangles.
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 8; ++i) {
            const qreal grow = 2.0 * i;
            p.setBrush(black(0.07 / 8.0 * (8 - i) / 4.0));
            p.drawRoundedRect(rect.translated(0, 6).adjusted(-grow / 2, -grow / 2 + 2, grow / 2, grow / 2),
                              radius + grow / 2, radius + grow / 2);
        }
    }
    QLinearGradient sheen(rect.topLeft(), rect.bottomRight());
    sheen.setColorAt(0, white(0.1));
    sheen.setColorAt(0.5, white(0.025));
    sheen.setColorAt(1, black(0.018));
    // The gradient lies behind the material, the material directly behind the content.
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawRoundedRect(rect, radius, radius);
    p.setBrush(materialColor(material, palette));
    p.drawRoundedRect(rect, radius, radius);
    QLinearGradient border(rect.topLeft(), rect.bottomRight());
    border.setColorAt(0, white(0.26));
    border.setColorAt(0.5, primary(palette, 0.1));
    border.setColorAt(1, white(0.07));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(border), 0.9, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawRoundedRect(rect, radius, radius);
    p.restore();
}

void paintInsetRow(QPainter& p, const QRectF& rect, const QPalette& palette, qreal radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(materialColor(Material::thin, palette));
    p.drawRoundedRect(rect, radius, radius);
    QLinearGradient border(rect.topLeft(), rect.bottomRight());
    border.setColorAt(0, white(0.18));
    border.setColorAt(1, primary(palette, 0.075));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(border), 0.75));
    p.drawRoundedRect(rect, radius, radius);
    p.restore();
}

void paintTile(QPainter& p, const QRectF& rect, qreal radius, const QPalette& palette, qreal strokeOpacity,
               qreal strokeWidth) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(materialColor(Material::thin, palette));
    p.drawRoundedRect(rect, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(primary(palette, strokeOpacity), strokeWidth));
    p.drawRoundedRect(rect, radius, radius);
    p.restore();
}

void paintWindowBackdrop(QPainter& p, const QRectF& rect, const QPalette& palette) {
    p.save();
    const bool dark = isDark(palette);
    QLinearGradient backdrop(rect.topLeft(), rect.bottomRight());
    backdrop.setColorAt(0, dark ? QColor(36, 38, 46) : QColor(233, 237, 245));
    backdrop.setColorAt(0.55, dark ? QColor(32, 33, 40) : QColor(238, 239, 244));
    backdrop.setColorAt(1, dark ? QColor(38, 34, 44) : QColor(240, 236, 240));
    p.fillRect(rect, backdrop);
    p.restore();
}

bool backdropPresent(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->property(kBackdropPresentProperty).toBool()) return true;
    return false;
}

void paintPageCanvas(QPainter& p, const QWidget* page) {
    if (!backdropPresent(page)) paintWindowBackdrop(p, QRectF(page->rect()), page->palette());
}

}  // namespace quenby::app::kit
