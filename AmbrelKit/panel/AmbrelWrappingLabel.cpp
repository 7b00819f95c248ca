#include "AmbrelKit/panel/AmbrelWrappingLabel.h"

#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace ambrel {

AmbrelWrappingLabel::AmbrelWrappingLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

int AmbrelWrappingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    return qCeil(layOut(width - margins.left() - margins.right(), nullptr).first) + margins.top() + margins.bottom();
}

QSize AmbrelWrappingLabel::sizeHint() const {
    const int width = qMin(QFontMetrics(font()).horizontalAdvance(text()), 480);
    return {width, heightForWidth(width)};
}

QSize AmbrelWrappingLabel::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

qreal AmbrelWrappingLabel::widestLine(int width) const { return layOut(width, nullptr).second; }

void AmbrelWrappingLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    layOut(contentsRect().width(), &p);
}

std::pair<qreal, qreal> AmbrelWrappingLabel::layOut(int width, QPainter* painter) const {
    QString shown = text();
    shown.replace('\n', QChar::LineSeparator);
    QTextLayout layout(shown, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal leading = QFontMetricsF(font()).leading();
    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        if (line.lineNumber() > 0) height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    if (painter) layout.draw(painter, contentsRect().topLeft());
    return {height, widest};
}

void setWrappedText(QLabel* label, const QString& text) {
    label->setText(text);
    label->setToolTip(text.isEmpty() ? QString() : "<p>" + text.toHtmlEscaped() + "</p>");
}

}  // namespace ambrel
