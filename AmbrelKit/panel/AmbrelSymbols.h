#pragma once

// The panel's symbols: each symbol name the views use maps to one vendored
// bootstrap-icons drawing (a Qt resource built into the library), drawn in
// the caller's colour. A web page is shown as a globe, never a browser's mark.
// Main thread only.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <string>
#include <vector>

class QPainter;

namespace ambrel {

struct AmbrelSymbols {
    // Every symbol name the panel uses.
    static std::vector<std::string> names();
    // The resource path of `name`'s drawing, empty when the name is unknown.
    static QString resourcePath(const std::string& name);
    // `name` drawn `pixels` square in `colour` on a transparent ground; a null
    // image for an unknown name.
    static QImage image(const std::string& name, int pixels, QColor colour);
    // Draws `name` fitted into `rect` in `colour`; nothing for an unknown name.
    static void paint(QPainter& painter, const std::string& name, const QRectF& rect, QColor colour);
};

}  // namespace ambrel
