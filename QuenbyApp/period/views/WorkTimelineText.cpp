#include "QuenbyApp/period/views/WorkTimelineText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app {

QColor periodColor(const WorkPeriodColor& color, const QPalette& palette, qreal opacity) {
    const QColor text = palette.color(QPalette::WindowText);
    const ThemeColor resolved =
        color.resolved(kit::isDark(palette), ThemeColor{text.redF(), text.greenF(), text.blueF(), text.alphaF()});
    QColor out = kit::color(resolved);
    out.setAlphaF(out.alphaF() * opacity);
    return out;
}

QColor periodColor(WorkPeriodStyle::Role role, const QPalette& palette, qreal opacity) {
    return periodColor(WorkPeriodStyle::color(role), palette, opacity);
}

namespace {

QList<QTextLayout::FormatRange> formats(const std::vector<SummarySpan>& spans, const QFont& base) {
    QList<QTextLayout::FormatRange> out;
    int at = 0;
    for (const SummarySpan& span : spans) {
        const int length = static_cast<int>(QString::fromStdString(span.text).size());
        if (span.emphasis || span.strong || span.code || span.strike) {
            QTextCharFormat format;
            if (span.emphasis) format.setFontItalic(true);
            if (span.strong) format.setFontWeight(QFont::DemiBold);
            if (span.strike) format.setFontStrikeOut(true);
            if (span.code) {
                format.setFontFamilies({QStringLiteral("monospace"), base.family()});
                format.setFontFixedPitch(true);
            }
            out.push_back({at, length, format});
        }
        at += length;
    }
    return out;
}

QString joined(const std::vector<SummarySpan>& spans) {
    std::string text;
    for (const SummarySpan& span : spans) text += span.text;
    return QString::fromStdString(text);
}

}  // namespace

WorkTimelineText::WorkTimelineText(std::vector<SummarySpan> spans, const QFont& font, const WorkPeriodColor& color,
                                   int maxLines, qreal lineSpacing, QWidget* parent)
    : QWidget(parent),
      spans_(std::move(spans)),
      text_(joined(spans_)),
      font_(font),
      color_(color),
      maxLines_(maxLines),
      lineSpacing_(lineSpacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

WorkTimelineText::WorkTimelineText(const std::string& text, const QFont& font, const WorkPeriodColor& color,
                                   int maxLines, qreal lineSpacing, QWidget* parent)
    : WorkTimelineText(std::vector<SummarySpan>{SummarySpan{text}}, font, color, maxLines, lineSpacing, parent) {}

void WorkTimelineText::setSingleLineNoWrap(bool noWrap) {
    noWrap_ = noWrap;
    maxLines_ = 1;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

qreal WorkTimelineText::lineHeight() const {
    return QFontMetricsF(font_).height();
}

std::vector<WorkTimelineText::Line> WorkTimelineText::lines(int width) const {
    QTextLayout layout(text_, font_);
    layout.setFormats(formats(spans_, font_));
    QTextOption option;
    option.setWrapMode(noWrap_ ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<Line> out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        out.push_back({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return out;
}

int WorkTimelineText::heightForWidth(int width) const {
    size_t count = text_.isEmpty() ? 0 : lines(width).size();
    if (maxLines_ > 0) count = std::min(count, static_cast<size_t>(maxLines_));
    if (count == 0) return 0;
    return static_cast<int>(std::ceil(count * lineHeight() + (count - 1) * lineSpacing_));
}

QSize WorkTimelineText::sizeHint() const {
    const int width = static_cast<int>(std::ceil(QFontMetricsF(font_).horizontalAdvance(text_))) + 2;
    if (noWrap_) return {width, heightForWidth(width)};
    return {std::min(width, 320), heightForWidth(std::min(width, 320))};
}

QSize WorkTimelineText::minimumSizeHint() const {
    if (noWrap_) return sizeHint();
    return {20, heightForWidth(20) > 0 ? static_cast<int>(std::ceil(lineHeight())) : 0};
}

void WorkTimelineText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(periodColor(color_, palette()));
    QTextLayout layout(text_, font_);
    layout.setFormats(formats(spans_, font_));
    QTextOption option;
    option.setWrapMode(noWrap_ ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<QTextLine> shown;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        if (maxLines_ > 0 && static_cast<int>(shown.size()) == maxLines_) {
            more = true;
            break;
        }
        line.setPosition(QPointF(0, shown.size() * (lineHeight() + lineSpacing_)));
        shown.push_back(line);
    }
    layout.endLayout();
    for (size_t i = 0; i < shown.size(); ++i) {
        if (more && i + 1 == shown.size()) {
            // The last line shown ends in "…" over the rest of the text.
            const QFontMetricsF metrics(font_);
            const QString rest = metrics.elidedText(text_.mid(shown[i].textStart()), Qt::ElideRight, width());
            painter.setFont(font_);
            painter.drawText(QPointF(0, shown[i].position().y() + metrics.ascent()), rest);
        } else {
            shown[i].draw(&painter, QPointF(0, 0));
        }
    }
}

}  // namespace quenby::app
