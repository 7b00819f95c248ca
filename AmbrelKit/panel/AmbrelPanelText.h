#pragma once

// Text in the panel's views: labels that show agent and window text as
// plain text (never markup), and their colour. Main thread only.

#include <QColor>
#include <QFont>

class QLabel;
class QWidget;

namespace ambrel {

// A plain-text label in the panel's font, top-left aligned; wrapping and
// selectable unless said otherwise.
QLabel* ambrelPlainLabel(QWidget* parent, double size, QFont::Weight weight, bool selectable = true,
                         bool wraps = true);
// Sets the colour a label's (or button's) text is drawn in.
void ambrelSetTextColor(QWidget* widget, QColor color);

}  // namespace ambrel
