#include "QuenbyApp/period/views/PeriodCardParts.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app::periodcard {

QColor roleColor(WorkPeriodStyle::Role role, const QPalette& palette, qreal opacity) {
    const QColor text = palette.color(QPalette::WindowText);
    const ThemeColor textColor{text.redF(), text.greenF(), text.blueF(), text.alphaF()};
    QColor out = kit::color(WorkPeriodStyle::color(role).resolved(kit::isDark(palette), textColor));
    out.setAlphaF(static_cast<float>(out.alphaF() * opacity));
    return out;
}

void paintCard(QPainter& painter, const QWidget& widget, qreal radius) {
    const QRectF card = QRectF(widget.rect()) - QMarginsF(kShadowMargins);
    kit::paintSurface(painter, card, radius, true, widget.palette());
}

bool showsFocus(const QWidget& widget) {
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QMargins cardMargins(int padding) {
    return kShadowMargins + QMargins(padding, padding, padding, padding);
}

// Button

PeriodCardButton::PeriodCardButton(const std::string& name, const std::string& accessibleName,
                                   const std::string& toolTip, QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(QString::fromStdString(name));
    setAccessibleName(QString::fromStdString(accessibleName));
    setToolTip(QString::fromStdString(toolTip).toHtmlEscaped());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void PeriodCardButton::paintFocus(QPainter& p, qreal radius) const {
    if (!showsFocus(*this)) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(roleColor(WorkPeriodStyle::Role::accent, palette(), 0.6), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

void PeriodCardButton::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void PeriodCardButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

// Card

PeriodCardView::PeriodCardView(AmbrelPeriodPresentation& period, const char* name, int minimumHeight, QWidget* parent)
    : QWidget(parent), period_(period) {
    setObjectName(name);
    const QMargins shadow = kShadowMargins;
    setMinimumWidth(310 + shadow.left() + shadow.right());
    if (minimumHeight > 0) setMinimumHeight(minimumHeight + shadow.top() + shadow.bottom());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

PeriodCardView::~PeriodCardView() {
    if (observer_) period_.removeChangeObserver(observer_);
}

void PeriodCardView::observe() {
    rebuild();
    observer_ = period_.addChangeObserver([this] { rebuild(); });
}

QList<QWidget*> PeriodCardView::buttons(const QString& prefix) const {
    QList<QWidget*> out;
    if (!content_) return out;
    for (QAbstractButton* button : content_->findChildren<QAbstractButton*>())
        if (button->objectName().startsWith(prefix)) out.push_back(button);
    return out;
}

void PeriodCardView::rebuild() {
    // The old content may hold the button or link being clicked: it goes at the next turn of the loop.
    if (content_) {
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    build(content_, column);
    column->addStretch(1);
    layout()->addWidget(content_);
    content_->show();
}

void PeriodCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCard(p, *this);
}

// Text block

PeriodTextBlock::PeriodTextBlock(const QFont& font, WorkPeriodStyle::Role role, qreal lineSpacing, int maxLines,
                                 QWidget* parent)
    : QWidget(parent), font_(font), role_(role), lineSpacing_(lineSpacing), maxLines_(maxLines) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFont(font);
}

PeriodTextBlock::~PeriodTextBlock() = default;

void PeriodTextBlock::setText(const std::string& text) {
    setRuns({{text, ""}});
}

void PeriodTextBlock::setRuns(const std::vector<WorkPeriodTextRun>& runs) {
    text_.clear();
    links_.clear();
    pressed_ = nullptr;
    for (const WorkPeriodTextRun& run : runs) {
        const QString piece = QString::fromStdString(run.text);
        if (!run.link.empty())
            links_.push_back({static_cast<int>(text_.size()), static_cast<int>(text_.size() + piece.size()), run.link});
        text_ += piece;
    }
    // The layout breaks lines at the separator, not at a line feed; one
    // character for one keeps the link offsets.
    text_.replace(QChar('\n'), QChar::LineSeparator);
    setAccessibleName(QString(text_).replace(QChar::LineSeparator, QChar('\n')));
    setMouseTracking(!links_.empty());
    updateGeometry();
    update();
}

void PeriodTextBlock::setRole(WorkPeriodStyle::Role role) {
    role_ = role;
    update();
}

qreal PeriodTextBlock::layOut(QTextLayout& layout, qreal width, bool* cut,
                              const QList<QTextLayout::FormatRange>& formats) const {
    layout.setText(text_);
    layout.setFont(font_);
    // Formats set after the lines would discard them.
    layout.setFormats(formats);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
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
    return count == 0 ? QFontMetricsF(font_).height() : y;
}

int PeriodTextBlock::heightForWidth(int width) const {
    QTextLayout layout;
    return static_cast<int>(std::ceil(layOut(layout, width)));
}

QSize PeriodTextBlock::sizeHint() const {
    // One line as wide as the text, up to a card's width.
    const qreal natural = QFontMetricsF(font_).horizontalAdvance(QString(text_).replace(QChar::LineSeparator, ' '));
    const int width = static_cast<int>(std::ceil(std::min<qreal>(natural + 1, 420)));
    return {width, heightForWidth(width)};
}

QSize PeriodTextBlock::minimumSizeHint() const {
    return {40, heightForWidth(std::max(width(), 40))};
}

void PeriodTextBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QList<QTextLayout::FormatRange> formats;
    for (const Link& link : links_) {
        QTextCharFormat format;
        format.setForeground(roleColor(WorkPeriodStyle::Role::accent, palette()));
        if (&link == pressed_) format.setFontUnderline(true);
        formats.push_back({link.start, link.end - link.start, format});
    }
    QTextLayout layout;
    bool cut = false;
    layOut(layout, width(), &cut, formats);
    const QColor color = roleColor(role_, palette());
    p.setPen(color);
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

}  // namespace quenby::app::periodcard
