#include "AmbrelKit/panel/WorkCapsuleView.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "AmbrelKit/panel/AmbrelFieldMark.h"
#include "AmbrelKit/panel/AmbrelPalette.h"
#include "AmbrelKit/panel/AmbrelPanelSurface.h"
#include "AmbrelKit/panel/AmbrelSymbols.h"
#include "AmbrelKit/panel/CapsuleWorkReceiptController.h"

namespace ambrel {

namespace {
constexpr double kPaddingX = 13;
constexpr double kSpacing = 9;
constexpr double kGlyph = 12;
constexpr const char* kFadeKey = "caption-fade";
}  // namespace

WorkCapsuleView::WorkCapsuleView(AmbrelPanelActions& actions, CapsuleWorkReceiptController& receipts,
                                 quenby::Scheduler& main, QWidget* parent)
    : QWidget(parent),
      actions_(actions),
      receipts_(receipts),
      main_(main),
      orb_(new AmbrelFieldMark(main, this)),
      drag_(actions, &receipts),
      ticker_(main, [this] {
          update();
          updateTicking();
      }) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setToolTip(QStringLiteral("展开当前关注"));
    const int margin = AmbrelFieldMark::overflowMargin(orbSize);
    orb_->setAttribute(Qt::WA_TransparentForMouseEvents);
    orb_->setGeometry(static_cast<int>(rootPadding + kPaddingX) - margin,
                      rootPadding + (capsuleHeight - orbSize) / 2 - margin, orbSize + 2 * margin,
                      orbSize + 2 * margin);
    resize(sizeHint());
    connect(&receipts_, &CapsuleWorkReceiptController::changed, this, &WorkCapsuleView::receiptsChanged);
    refreshTexts();
}

WorkCapsuleView::~WorkCapsuleView() = default;

QSize WorkCapsuleView::sizeHint() const { return {capsuleWidth + 2 * rootPadding, capsuleHeight + 2 * rootPadding}; }

QRectF WorkCapsuleView::capsuleRect() const {
    return {static_cast<double>(rootPadding), static_cast<double>(rootPadding), static_cast<double>(width() - 2 * rootPadding),
            static_cast<double>(height() - 2 * rootPadding)};
}

std::string WorkCapsuleView::capsuleStatus(std::optional<int> displayed, const AmbrelPanelState& state) {
    const int n = displayed.value_or(static_cast<int>(state.workItems.size()));
    if (n != 0) return std::to_string(n) + " 件进行中";
    if (!state.completedItems.empty()) return "暂无进行中";
    return state.isRefreshing ? "正在理解" : "等待记忆";
}

QFont WorkCapsuleView::lineFont(const QString& text, double width) {
    constexpr double size = 14;
    QFont font = AmbrelPanelAppearance::font(size, QFont::DemiBold);
    // One line; shrinks to 85 % before it elides. The scale is taken in the
    // panel's layout points, the unit font() takes, so it never grows the text.
    if (const double advance = QFontMetricsF(font).horizontalAdvance(text); advance > width) {
        font = AmbrelPanelAppearance::font(size * std::max(0.85, width / advance), QFont::DemiBold);
    }
    return font;
}

double WorkCapsuleView::lineWidth() {
    return capsuleWidth - 2 * kPaddingX - orbSize - kSpacing - kGlyph - kSpacing;
}

void WorkCapsuleView::setState(const AmbrelPanelState& state) {
    state_ = state;
    refreshTexts();
}

void WorkCapsuleView::setAppearance(const AmbrelPanelAppearance& appearance) {
    appearance_ = appearance;
    textLayout_.reset();
    orb_->setReduceMotion(appearance.reduceMotion);
    refreshTexts();
}

void WorkCapsuleView::announce(const QString& caption) {
    // The description change reaches the accessibility bus as a property
    // change; the same caption twice is told again.
    if (accessibleDescription() == caption) {
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    } else {
        setAccessibleDescription(caption);
    }
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QString WorkCapsuleView::lineText() const {
    if (receipts_.caption()) return QString::fromStdString(*receipts_.caption());
    return QString::fromStdString(capsuleStatus(receipts_.displayedActiveCount(), state_));
}

double WorkCapsuleView::lineOpacity(double time) const { return line_.scalar("opacity", time, lineVisible_ ? 1 : 0); }

void WorkCapsuleView::refreshTexts() {
    const std::string status = capsuleStatus(receipts_.displayedActiveCount(), state_);
    setAccessibleName(QString::fromStdString("Ambrel，" + status + "，展开当前关注"));
    // During a receipt the orb plays the receipt's event.
    const auto event = receipts_.event() ? receipts_.event() : state_.visualEvent;
    orb_->configure(orbSize, state_.isRefreshing || !actions_.hasRecordedFeedback(), event);
    update();
}

void WorkCapsuleView::receiptsChanged() {
    const double now = main_.clock().now().unixSeconds();
    // Only the fades animate, not the text changes.
    if (receipts_.captionVisible() != lineVisible_) {
        const double from = lineOpacity(now);
        lineVisible_ = receipts_.captionVisible();
        line_.remove(kFadeKey);
        if (receipts_.fadeDuration() > 0) {
            AmbrelAnimationGroup fade;
            fade.tracks = {{"opacity", {{from}, {lineVisible_ ? 1.0 : 0.0}}, {0, 1}, AmbrelKeyframeCalculation::linear}};
            fade.beginTime = now;
            fade.duration = receipts_.fadeDuration();
            fade.timing = AmbrelTimingCurve::easeInEaseOut();
            line_.add(kFadeKey, std::move(fade));
        }
    }
    flow_.configure(appearance_.reduceMotion ? std::nullopt : receipts_.event(), capsuleRect().width(),
                    main_.clock().now());
    refreshTexts();
    updateTicking();
}

void WorkCapsuleView::updateTicking() {
    const double now = main_.clock().now().unixSeconds();
    line_.prune(now);
    ticker_.keep(isVisible() && (line_.isAnimating(now) || flow_.isAnimating(main_.clock().now())));
}

const WorkCapsuleView::TextLayout& WorkCapsuleView::textLayout(const QRectF& card, qreal ratio) {
    QString text = lineText();
    if (textLayout_ && textLayout_->text == text && textLayout_->card == card && textLayout_->ratio == ratio)
        return *textLayout_;
    TextLayout layout;
    const double textLeft = card.left() + kPaddingX + orbSize + kSpacing;
    layout.glyphRect = QRectF(card.right() - kPaddingX - kGlyph, card.center().y() - kGlyph / 2, kGlyph, kGlyph);
    const double textWidth = layout.glyphRect.left() - kSpacing - textLeft;

    layout.title = AmbrelPanelAppearance::font(11.5, QFont::Medium);
    layout.line = lineFont(text, textWidth);
    const QFontMetricsF titleMetrics(layout.title), lineMetrics(layout.line);
    const double block = titleMetrics.height() + lineMetrics.height();
    const double top = card.center().y() - block / 2;
    layout.titleRect = QRectF(textLeft, top, textWidth, titleMetrics.height());
    layout.lineRect = QRectF(textLeft, top + titleMetrics.height(), textWidth, lineMetrics.height());
    layout.elided = lineMetrics.elidedText(text, Qt::ElideRight, textWidth);
    // Each rectangle is its font's line height: the text's top is the rectangle's.
    auto prepared = [](const QString& words, const QFont& font) {
        QStaticText laidOut(words);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), font);
        return laidOut;
    };
    layout.titleText = prepared(QStringLiteral("Ambrel"), layout.title);
    layout.lineText = prepared(layout.elided, layout.line);
    layout.glyph = AmbrelSymbols::image("arrow.up.left.and.arrow.down.right", std::max(1, qRound(kGlyph * ratio)),
                                        ambrelWithOpacity(appearance_.primary(), 0.8));
    layout.text = std::move(text);
    layout.card = card;
    layout.ratio = ratio;
    textLayout_ = std::move(layout);
    return *textLayout_;
}

void WorkCapsuleView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = capsuleRect();
    AmbrelPanelSurface surface{AmbrelPanelSurface::capsuleCornerRadius, hovering_};
    surface.externallyManaged = AmbrelPanelSurface::isExternallyManaged(*this);
    surfaceCache_.paint(p, surface, card, appearance_);

    // The receipt's light, clipped to the pill, under the content.
    if (const auto band = flow_.band(main_.clock().now()); band && band->opacity > 0) {
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(card, AmbrelPanelSurface::capsuleCornerRadius, AmbrelPanelSurface::capsuleCornerRadius);
        p.setClipPath(clip);
        flow_.paint(p, card, main_.clock().now());
        p.restore();
    }

    // The mark's frames repaint only around it: text the repaint does not
    // reach is not laid out again (a little margin for overhanging glyphs).
    const QRectF dirty = QRectF(event->rect()).adjusted(-4, -4, 4, 4);
    const TextLayout& layout = textLayout(card, p.device()->devicePixelRatioF());
    if (dirty.intersects(layout.titleRect)) {
        p.setPen(appearance_.primary());
        p.setFont(layout.title);
        p.drawStaticText(layout.titleRect.topLeft(), layout.titleText);
    }
    if (dirty.intersects(layout.lineRect)) {
        p.save();
        p.setPen(appearance_.primary());
        p.setOpacity(lineOpacity(main_.clock().now().unixSeconds()));
        p.setFont(layout.line);
        p.drawStaticText(layout.lineRect.topLeft(), layout.lineText);
        p.restore();
    }
    if (!layout.glyph.isNull() && dirty.intersects(layout.glyphRect)) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(layout.glyphRect, layout.glyph);
        p.restore();
    }
}

void WorkCapsuleView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovering_ = true;
    update();
}

void WorkCapsuleView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovering_ = false;
    update();
}

void WorkCapsuleView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    drag_.press(event->globalPosition());
}

void WorkCapsuleView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) drag_.move(event->globalPosition());
}

void WorkCapsuleView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    QPainterPath pill;
    pill.addRoundedRect(capsuleRect(), AmbrelPanelSurface::capsuleCornerRadius, AmbrelPanelSurface::capsuleCornerRadius);
    const bool dragged = drag_.release(event->globalPosition());
    if (!dragged && pill.contains(event->position())) actions_.showWorkRadar();
}

void WorkCapsuleView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTicking();
}

void WorkCapsuleView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTicking();
}

}  // namespace ambrel
