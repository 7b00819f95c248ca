#include "QuenbyApp/period/views/PeriodTextBlock.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

#include "QuenbyApp/period/views/PeriodColors.h"

namespace quenby::app {

std::vector<PeriodTextRun> periodTextRuns(const std::vector<SummarySpan>& spans) {
    std::vector<PeriodTextRun> out;
    out.reserve(spans.size());
    for (const SummarySpan& span : spans)
        out.push_back({span.text, {}, span.emphasis, span.strong, span.code, span.strike});
    return out;
}

std::vector<PeriodTextRun> periodTextRuns(const std::vector<WorkPeriodTextRun>& runs) {
    std::vector<PeriodTextRun> out;
    out.reserve(runs.size());
    for (const WorkPeriodTextRun& run : runs) out.push_back({run.text, run.link});
    return out;
}

PeriodTextBlock::PeriodTextBlock(const QFont& font, const WorkPeriodColor& color, qreal lineSpacing, int maxLines,
                                 QWidget* parent)
    : QWidget(parent), font_(font), color_(color), lineSpacing_(lineSpacing), maxLines_(maxLines) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFont(font);
    // Without links the text lets clicks through to the button it may sit in.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

PeriodTextBlock::PeriodTextBlock(const QFont& font, WorkPeriodStyle::Role role, qreal lineSpacing, int maxLines,
                                 QWidget* parent)
    : PeriodTextBlock(font, WorkPeriodStyle::color(role), lineSpacing, maxLines, parent) {}

PeriodTextBlock::~PeriodTextBlock() = default;

void PeriodTextBlock::setText(const std::string& text) {
    setRuns({PeriodTextRun{text}});
}

void PeriodTextBlock::setRuns(std::vector<PeriodTextRun> runs) {
    runs_ = std::move(runs);
    text_.clear();
    links_.clear();
    pressed_ = nullptr;
    for (const PeriodTextRun& run : runs_) {
        const QString chunk = QString::fromStdString(run.text);
        if (!run.link.empty())
            links_.push_back({static_cast<int>(text_.size()), static_cast<int>(text_.size() + chunk.size()), run.link});
        text_ += chunk;
    }
    // The layout breaks lines at the separator, not at a line feed; one
    // character for one keeps the run offsets.
    text_.replace(QChar('\n'), QChar::LineSeparator);
    setAccessibleName(QString(text_).replace(QChar::LineSeparator, QChar('\n')));
    setAttribute(Qt::WA_TransparentForMouseEvents, links_.empty());
    setMouseTracking(!links_.empty());
    heights_.clear();
    updateGeometry();
    update();
}

void PeriodTextBlock::setColor(const WorkPeriodColor& color) {
    color_ = color;
    update();
}

void PeriodTextBlock::setSingleLineNoWrap(bool noWrap) {
    noWrap_ = noWrap;
    if (noWrap) {
        maxLines_ = 1;
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    heights_.clear();
    updateGeometry();
}

void PeriodTextBlock::setPreferredWidth(int width) {
    preferredWidth_ = width;
    updateGeometry();
}

qreal PeriodTextBlock::layOut(QTextLayout& layout, qreal width, bool* cut, bool paint) const {
    layout.setText(text_);
    layout.setFont(font_);
    // Formats set after the lines would discard them.
    QList<QTextLayout::FormatRange> formats;
    int at = 0;
    for (const PeriodTextRun& run : runs_) {
        const int length = static_cast<int>(QString::fromStdString(run.text).size());
        if (run.emphasis || run.strong || run.code || run.strike) {
            QTextCharFormat format;
            if (run.emphasis) format.setFontItalic(true);
            if (run.strong) format.setFontWeight(QFont::DemiBold);
            if (run.strike) format.setFontStrikeOut(true);
            if (run.code) {
                format.setFontFamilies({QStringLiteral("monospace"), font_.family()});
                format.setFontFixedPitch(true);
            }
            formats.push_back({at, length, format});
        }
        at += length;
    }
    if (paint) {
        for (const Link& link : links_) {
            QTextCharFormat format;
            format.setForeground(periodColor(WorkPeriodStyle::Role::accent, palette()));
            if (&link == pressed_) format.setFontUnderline(true);
            formats.push_back({link.start, link.end - link.start, format});
        }
    }
    layout.setFormats(formats);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(noWrap_ ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    int count = 0;
    if (cut) *cut = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        if (maxLines_ > 0 && count == maxLines_) {
            if (cut) *cut = true;
            // A line past the limit is laid out but never drawn.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, -1e6));
            break;
        }
        line.setLineWidth(std::max<qreal>(width, 1));
        if (count > 0) y += lineSpacing_;
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++count;
    }
    layout.endLayout();
    return text_.isEmpty() ? 0 : y;
}

int PeriodTextBlock::heightForWidth(int width) const {
    // Layouts ask again at the same few widths on every pass; shaping the text
    // each time made a page's relayout cost milliseconds.
    for (const auto& [known, height] : heights_)
        if (known == width) return height;
    QTextLayout layout;
    const int height = static_cast<int>(std::ceil(layOut(layout, width)));
    if (heights_.size() == kKeptHeights) heights_.erase(heights_.begin());
    heights_.emplace_back(width, height);
    return height;
}

QSize PeriodTextBlock::sizeHint() const {
    const qreal natural = QFontMetricsF(font_).horizontalAdvance(QString(text_).replace(QChar::LineSeparator, ' '));
    int width = static_cast<int>(std::ceil(natural)) + 2;
    // One line as wide as the text; wrapping text up to its preferred width.
    if (!noWrap_) width = std::min(width, preferredWidth_);
    return {width, heightForWidth(width)};
}

QSize PeriodTextBlock::minimumSizeHint() const {
    if (noWrap_) return sizeHint();
    // One line: the layout asks heightForWidth for the rest at the width it gives.
    if (text_.isEmpty()) return {20, 0};
    return {20, static_cast<int>(std::ceil(QFontMetricsF(font_).height()))};
}

void PeriodTextBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QTextLayout layout;
    bool cut = false;
    layOut(layout, width(), &cut, true);
    p.setPen(periodColor(color_, palette()));
    p.setFont(font_);
    const int shown = layout.lineCount() - (cut ? 1 : 0);
    for (int i = 0; i < shown; ++i) {
        const QTextLine line = layout.lineAt(i);
        if (cut && i == shown - 1) {
            // The last line takes the rest of the text, elided to the width.
            const QString rest = text_.mid(line.textStart()).replace(QChar::LineSeparator, ' ');
            const QString elided = QFontMetricsF(font_).elidedText(rest, Qt::ElideRight, width());
            p.drawText(QRectF(0, line.y(), width(), line.height()), Qt::AlignLeft | Qt::AlignVCenter, elided);
            continue;
        }
        line.draw(&p, QPointF(0, 0));
    }
}

const PeriodTextBlock::Link* PeriodTextBlock::linkAt(QPointF point) const {
    if (links_.empty()) return nullptr;
    QTextLayout layout;
    layOut(layout, width());
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (point.y() < line.y() || point.y() >= line.y() + line.height()) continue;
        if (point.x() < 0 || point.x() > line.naturalTextWidth()) return nullptr;
        const int at = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        for (const Link& link : links_)
            if (at >= link.start && at < link.end) return &link;
        return nullptr;
    }
    return nullptr;
}

std::optional<QPointF> PeriodTextBlock::linkPoint(const std::string& address) const {
    QTextLayout layout;
    layOut(layout, width());
    for (const Link& link : links_) {
        if (link.address != address) continue;
        const QTextLine line = layout.lineForTextPosition(link.start);
        if (!line.isValid()) return std::nullopt;
        const qreal left = line.cursorToX(link.start);
        const qreal right = line.cursorToX(std::min(link.end, line.textStart() + line.textLength()));
        return QPointF((left + right) / 2, line.y() + line.height() / 2);
    }
    return std::nullopt;
}

void PeriodTextBlock::mouseMoveEvent(QMouseEvent* event) {
    if (linkAt(event->position()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void PeriodTextBlock::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? linkAt(event->position()) : nullptr;
    if (!pressed_) {
        QWidget::mousePressEvent(event);
        return;
    }
    update();
    event->accept();
}

void PeriodTextBlock::mouseReleaseEvent(QMouseEvent* event) {
    const Link* pressed = pressed_;
    pressed_ = nullptr;
    if (!pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    update();
    event->accept();
    // A press and release on the same link opens it; the handler may rebuild the card.
    if (linkAt(event->position()) == pressed && linkHandler_) {
        const std::string address = pressed->address;
        linkHandler_(address);
    }
}

PeriodTextBlock* periodText(const std::string& text, const QFont& font, WorkPeriodStyle::Role role, qreal lineSpacing,
                            QWidget* parent, const char* name, int maxLines) {
    auto* block = new PeriodTextBlock(font, role, lineSpacing, maxLines, parent);
    block->setText(text);
    if (name) block->setObjectName(name);
    return block;
}

}  // namespace quenby::app
