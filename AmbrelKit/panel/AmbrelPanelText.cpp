#include "AmbrelKit/panel/AmbrelPanelText.h"

#include <QLabel>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"

namespace ambrel {

QLabel* ambrelPlainLabel(QWidget* parent, double size, QFont::Weight weight, bool selectable, bool wraps) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);  // agent and window text is never markup
    label->setWordWrap(wraps);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(AmbrelPanelAppearance::font(size, weight));
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void ambrelSetTextColor(QWidget* widget, QColor color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

}  // namespace ambrel
