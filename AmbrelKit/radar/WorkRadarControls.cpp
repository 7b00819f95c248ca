#include "AmbrelKit/radar/WorkRadarControls.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include "AmbrelKit/radar/WorkRadarStyle.h"

namespace ambrel {

WorkRadarHoverButton::WorkRadarHoverButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; background: transparent; }"));
}

void WorkRadarHoverButton::setHoverTracking(bool enabled) {
    tracking_ = enabled;
    if (!enabled) setHovering(false);
}

void WorkRadarHoverButton::enterEvent(QEnterEvent* event) {
    QToolButton::enterEvent(event);
    if (tracking_) setHovering(true);
}

void WorkRadarHoverButton::leaveEvent(QEvent* event) {
    QToolButton::leaveEvent(event);
    setHovering(false);
}

void WorkRadarHoverButton::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    if (onHover_) onHover_(hovering);
}

WorkRadarTitleLabel::WorkRadarTitleLabel(const QFont& font, int maximumLines, QWidget* parent)
    : QWidget(parent), maximumLines_(maximumLines) {
    setFont(font);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WorkRadarTitleLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setToolTip(WorkRadarStyle::plainToolTip(text));
    setAccessibleName(text);
    updateGeometry();
    update();
}

void WorkRadarTitleLabel::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void WorkRadarTitleLabel::setLineAlignment(Qt::Alignment alignment) {
    lineAlignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}

QStringList WorkRadarTitleLabel::lines(int width) const {
    QStringList out;
    if (width <= 0 || text_.isEmpty()) return out;
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (out.size() + 1 == maximumLines_) {
            // The last allowed line takes the rest of the text, cut at the tail.
            const QString rest = text_.mid(line.textStart());
            out << QFontMetrics(font()).elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        out << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

int WorkRadarTitleLabel::heightForWidth(int width) const {
    const int count = std::max<qsizetype>(1, lines(width).size());
    return count * QFontMetrics(font()).lineSpacing();
}

QSize WorkRadarTitleLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {std::min(metrics.horizontalAdvance(text_), 400), metrics.lineSpacing()};
}

QSize WorkRadarTitleLabel::minimumSizeHint() const { return {40, QFontMetrics(font()).lineSpacing()}; }

void WorkRadarTitleLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(color_.isValid() ? color_ : WorkRadarStyle::label());
    const int spacing = QFontMetrics(font()).lineSpacing();
    int y = 0;
    for (const auto& line : lines(width())) {
        p.drawText(QRect(0, y, width(), spacing), lineAlignment_ | Qt::AlignVCenter, line);
        y += spacing;
    }
}

WorkRadarProgressRing::WorkRadarProgressRing(QWidget* parent) : QWidget(parent) {
    setFixedSize(26, 26);
    setAccessibleName(QStringLiteral("正在更新"));
}

void WorkRadarProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(7, 7, 12, 12);
    p.setPen(QPen(WorkRadarStyle::label(0.15), 2));
    p.drawEllipse(r);
    p.setPen(QPen(WorkRadarStyle::label(0.6), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(r, 90 * 16, -270 * 16);
}

}  // namespace ambrel
