#include "AmbrelKit/panel/AmbrelSymbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <map>

// The resource lives in a static library; its initialiser must be called by name.
static void initAmbrelSymbolResources() { Q_INIT_RESOURCE(AmbrelSymbols); }

namespace ambrel {

namespace {

const std::map<std::string, const char*>& table() {
    static const std::map<std::string, const char*> symbols = {
    {"archivebox", "archive"},
    {"arrow.clockwise", "arrow-clockwise"},
    {"arrow.turn.down.right", "arrow-return-right"},
    {"arrow.up.and.down", "arrow-down-up"},
    {"arrow.up.forward", "arrow-up-right"},
    {"arrow.up.left.and.arrow.down.right", "arrows-angle-expand"},
    {"arrow.up.right.circle", "arrow-up-right-circle"},
    {"arrow.up.right.circle.fill", "arrow-up-right-circle-fill"},
    {"arrow.uturn.backward", "arrow-counterclockwise"},
    {"bookmark.fill", "bookmark-fill"},
    {"checkmark", "check-lg"},
    {"checkmark.circle", "check-circle"},
    {"checkmark.circle.fill", "check-circle-fill"},
    {"chevron.down", "chevron-down"},
    {"chevron.left", "chevron-left"},
    {"chevron.right", "chevron-right"},
    {"chevron.up", "chevron-up"},
    {"circle", "circle"},
    {"circle.fill", "circle-fill"},
    {"circle.dotted", "dash-circle-dotted"},
    {"clock", "clock"},
    {"doc", "file-earmark"},
    {"exclamationmark.circle", "exclamation-circle"},
    {"exclamationmark.octagon", "exclamation-octagon"},
    {"exclamationmark.octagon.fill", "exclamation-octagon-fill"},
    {"exclamationmark.triangle", "exclamation-triangle"},
    {"exclamationmark.triangle.fill", "exclamation-triangle-fill"},
    {"hand.draw", "hand-index-thumb"},
    {"hourglass", "hourglass-split"},
    {"macwindow", "window"},
    {"minus", "dash-lg"},
    {"questionmark.circle", "question-circle"},
    {"questionmark.circle.fill", "question-circle-fill"},
    {"safari", "globe"},
    {"testtube.2", "clipboard2-check"},
    {"testtube.2.fill", "clipboard2-check-fill"},
    {"text.badge.minus", "dash-circle"},
    {"tray", "inbox"},
    {"tray.fill", "inbox-fill"},
    {"wand.and.stars", "magic"},
    {"xmark", "x-lg"},
    };
    return symbols;
}

}  // namespace

std::vector<std::string> AmbrelSymbols::names() {
    std::vector<std::string> out;
    for (const auto& [name, file] : table()) out.push_back(name);
    return out;
}

QString AmbrelSymbols::resourcePath(const std::string& name) {
    static const bool initialised = (initAmbrelSymbolResources(), true);
    (void)initialised;
    const auto it = table().find(name);
    if (it == table().end()) return {};
    return QStringLiteral(":/ambrel/symbols/") + QString::fromLatin1(it->second) + QStringLiteral(".svg");
}

QImage AmbrelSymbols::image(const std::string& name, int pixels, QColor colour) {
    const QString path = resourcePath(name);
    if (path.isEmpty() || pixels <= 0) return {};
    // Rendered drawings by file and size; tinting is cheap.
    static QHash<QString, QImage> shapes;
    const QString key = path + QLatin1Char('@') + QString::number(pixels);
    auto it = shapes.find(key);
    if (it == shapes.end()) {
        QImage shape(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QSvgRenderer renderer(path);
        if (!renderer.isValid()) return {};
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, pixels, pixels));
        p.end();
        it = shapes.insert(key, shape);
    }
    QImage tinted = *it;
    QPainter p(&tinted);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(tinted.rect(), colour);
    p.end();
    return tinted;
}

void AmbrelSymbols::paint(QPainter& painter, const std::string& name, const QRectF& rect, QColor colour) {
    const double side = std::min(rect.width(), rect.height());
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage drawn = image(name, std::max(1, qRound(side * ratio)), colour);
    if (drawn.isNull()) return;
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, drawn);
    painter.restore();
}

}  // namespace ambrel
