#include "QuenbyApp/window/kit/AmbrelElidedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace quenby::app::kit {

AmbrelElidedLabel::AmbrelElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
                                     Qt::TextElideMode mode)
    : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    // Preferred: its whole width when there is room, down to the minimum below when not.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFullText(text);
}

void AmbrelElidedLabel::setFullText(const QString& text) {
    // Line breaks of observed or typed text would make a second line.
    QString line = text;
    line.replace(QChar('\n'), QChar(' '));
    if (line == full_ && !text.isEmpty()) return;
    full_ = line;
    updateGeometry();
    elide();
}

QSize AmbrelElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QString(4, QChar(0x4E00))), metrics.height()};
}

QSize AmbrelElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(full_) + 2, metrics.height()};
}

void AmbrelElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void AmbrelElidedLabel::elide() {
    const QString shown = QFontMetrics(font()).elidedText(full_, mode_, width());
    if (shown != text()) QLabel::setText(shown);
    // Rich text that holds only the escaped text: shown as typed, wrapped.
    setToolTip(shown == full_ ? QString() : "<p>" + full_.toHtmlEscaped() + "</p>");
}

}  // namespace quenby::app::kit
