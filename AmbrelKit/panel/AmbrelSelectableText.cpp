#include "AmbrelKit/panel/AmbrelSelectableText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace ambrel {

AmbrelSelectableText::AmbrelSelectableText(const QString& text, const QFont& font, Color color, qreal lineSpacing,
                                           QWidget* parent)
    : QTextEdit(parent), color_(std::move(color)), lineSpacing_(lineSpacing) {
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::ClickFocus);  // as a selectable label: not a stop of Tab
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setFont(font);
    document()->setDefaultFont(font);
    setPlainText(text);
    applyLineSpacing();
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyColor();
}

void AmbrelSelectableText::setText(const QString& text) {
    if (text == toPlainText()) return;
    setPlainText(text);
    applyLineSpacing();
    updateGeometry();
}

void AmbrelSelectableText::applyLineSpacing() {
    if (lineSpacing_ <= 0) return;
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(lineSpacing_, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
}

int AmbrelSelectableText::heightForWidth(int width) const {
    const std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setTextWidth(std::max(width, 1));
    return static_cast<int>(std::ceil(copy->size().height()));
}

QSize AmbrelSelectableText::sizeHint() const {
    return {420, heightForWidth(420)};
}

// The layout gives it its height for the width it gets; a minimum taken at a
// few dozen points would be the text wrapped a character a line, and a column
// as tall as its minimum would end in that much blank space.
QSize AmbrelSelectableText::minimumSizeHint() const {
    return {40, QFontMetrics(font()).height()};
}

void AmbrelSelectableText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    if (heightForWidth(width()) != height()) updateGeometry();
}

void AmbrelSelectableText::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

void AmbrelSelectableText::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) applyColor();
}

// Setting the colour changes only the text roles, so this settles.
void AmbrelSelectableText::applyColor() {
    QPalette p = palette();
    const QColor color = color_(p);
    if (p.color(QPalette::Text) == color && p.color(QPalette::Base).alpha() == 0) return;
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
}

}  // namespace ambrel
