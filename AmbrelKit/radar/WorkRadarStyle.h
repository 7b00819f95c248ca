#pragma once

// The panel's visual kit as the radar uses it: colours by meaning and
// symbols by name (fonts come from AmbrelPanelAppearance::font). Also the
// plain-text helpers every radar widget uses, since titles and reasons come
// from agents and observed windows.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

#include <string>
#include <string_view>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/radar/WorkRadarTone.h"

class QLabel;
class QLayout;
class QToolButton;
class QWidget;

namespace ambrel {

struct WorkRadarStyle {
    // The panel's appearance that radar widgets built from now on take their
    // colours from. The root view sets it before it builds a radar and builds
    // the radar again when the colours change. Main thread only.
    static void setAppearance(const AmbrelPanelAppearance& appearance);
    static const AmbrelPanelAppearance& appearance();

    static QColor color(WorkRadarTone tone, double opacity = 1.0);
    // The appearance's label colour at `opacity`.
    static QColor label(double opacity = 1.0);
    static QColor secondary(double opacity = 1.0);
    // An item row's card on the radar's surface.
    static QColor rowFill();

    // `symbol` (a name of the panel's symbol table) tinted `color`, `size` pixels square
    // at the screen's scale; an empty pixmap for an unknown name.
    static QPixmap symbol(std::string_view symbol, const QColor& color, int size);
    // The fill variant of `symbol` when the table has one, else `symbol`.
    static std::string filledSymbol(std::string_view symbol);

    // A label that never interprets its text as markup.
    static QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
    // A tooltip showing `text` literally.
    static QString plainToolTip(const QString& text);
    // A borderless text button in `color`.
    static QToolButton* textButton(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
    // A label holding `symbol` at `size`.
    static QLabel* symbolLabel(std::string_view symbol, const QColor& color, int size, QWidget* parent);
    // Removes every item of `layout`, nested layouts included; their widgets
    // are hidden and deleted once control returns to the event loop, since
    // the change may come from one of their own click handlers.
    static void clearLayout(QLayout* layout);
    // Takes `widget` out of its parent's layout, hides it and deletes it once
    // control returns to the event loop.
    static void retire(QWidget* widget);
};

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace ambrel
