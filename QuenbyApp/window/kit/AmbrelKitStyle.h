#pragma once

// The drawing recipes every page shares: the interface font, the colours of
// the named tints, symbol images, and the card, inset-row, tile and window
// backdrop surfaces. X11 has no behind-window blur, so the materials are
// translucent layers of the window colour over one backdrop gradient.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QRectF>

#include <functional>
#include <string>

#include "QuenbyApp/window/AmbrelTheme.h"

class QLabel;
class QPainter;
class QWidget;

namespace quenby::app::kit {

inline constexpr const char* kFontFamily = "Noto Sans CJK SC";

// The interface font at `pixels` (a length of the design) and `weight`.
QFont font(qreal pixels, QFont::Weight weight = QFont::Normal);

QColor color(const ThemeColor& value);
// A named tint on `palette`, at `opacity` of its own alpha.
QColor tint(KitTint tint, const QPalette& palette, qreal opacity = 1.0);
// The palette's text colour at `opacity`.
QColor primary(const QPalette& palette, qreal opacity = 1.0);
bool isDark(const QPalette& palette);

// A label that shows `text` as plain text (never rich text) in `font` and `color`.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

// The icon of a system symbol name in `color`, `pixels` square; a dot when the
// symbol has no icon file.
QPixmap symbolPixmap(const std::string& symbol, const QColor& color, int pixels, qreal devicePixelRatio = 1.0);
// `pixmap`, when symbolPixmap drew it, drawn again in the colour `recolour`
// gives for its own (an invalid colour keeps it); any other pixmap as it is.
QPixmap recolouredSymbol(const QPixmap& pixmap, const std::function<QColor(const QColor&)>& recolour);

enum class Material { thin, regular, thick };

// A card: material fill over a soft gradient, a hairline gradient border,
// and a shadow when asked for. `rect` is the card's own rectangle.
void paintSurface(QPainter& painter, const QRectF& rect, qreal radius, bool shadow, const QPalette& palette,
                  Material material = Material::regular);
// The flat row inside a card: thin material with a gradient hairline.
void paintInsetRow(QPainter& painter, const QRectF& rect, const QPalette& palette, qreal radius = 11);
// A small icon tile: thin material and a stroke of the text colour.
void paintTile(QPainter& painter, const QRectF& rect, qreal radius, const QPalette& palette, qreal strokeOpacity,
               qreal strokeWidth = 0.7);
// The whole window's background.
void paintWindowBackdrop(QPainter& painter, const QRectF& rect, const QPalette& palette);

// Set to true on a widget whose window draws the backdrop for everything
// inside it (the main window's content).
inline constexpr const char* kBackdropPresentProperty = "ambrelBackdropPresent";
// Whether `widget` or one of its ancestors in the same window carries the
// backdrop flag.
bool backdropPresent(const QWidget* widget);
// A page's bottom layer: nothing where the window already draws the backdrop,
// so no second material stacks on it; else the backdrop itself, so a page
// shown in a window of its own still has its background.
void paintPageCanvas(QPainter& painter, const QWidget* page);
QColor materialColor(Material material, const QPalette& palette);

}  // namespace quenby::app::kit
