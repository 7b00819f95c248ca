#include "AmbrelKit/panel/ReturnBriefingRows.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include "AmbrelKit/panel/AmbrelPalette.h"
#include "AmbrelKit/panel/AmbrelSymbols.h"
#include "AmbrelKit/panel/ReminderFeedbackActions.h"

namespace ambrel {

namespace {

using Metrics = ReturnBriefingLayoutMetrics;

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)); }

void paintRowBox(QPainter& p, const QRectF& rect, double radius, double fill, QColor stroke) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(white(fill));
    p.setPen(QPen(stroke, 0.7));
    p.drawRoundedRect(rect.adjusted(0.35, 0.35, -0.35, -0.35), radius, radius);
}

void paintTitle(QPainter& p, const QRectF& rect, const std::string& title, double size, QColor color) {
    const QFont font = AmbrelPanelAppearance::font(size, QFont::DemiBold);
    p.setFont(font);
    p.setPen(color);
    const QString text = QFontMetrics(font).elidedText(QString::fromStdString(title), Qt::ElideRight,
                                                       static_cast<int>(rect.width()));
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

}  // namespace

QColor returnBriefingToneColor(ReturnBriefingTone tone, std::optional<quenby::ActiveWorkItemDispositionKind> receipt,
                               const AmbrelPanelAppearance& appearance) {
    switch (tone) {
    case ReturnBriefingTone::accent:
        return AmbrelPalette::accent();
    case ReturnBriefingTone::violet:
        return AmbrelPalette::violet();
    case ReturnBriefingTone::risk:
        return AmbrelPalette::risk();
    case ReturnBriefingTone::waiting:
        return AmbrelPalette::waiting();
    case ReturnBriefingTone::receipt:
        return ReminderItemReceiptStyle{receipt.value_or(quenby::ActiveWorkItemDispositionKind::completed)}.color(
            appearance);
    case ReturnBriefingTone::secondary:
        return appearance.secondary();
    }
    return appearance.secondary();
}

void paintReturnBriefingIconTile(QPainter& p, const QRectF& tile, const ReturnBriefingIcon& icon, QColor color,
                                 double symbolSize, double cornerRadius, double fillOpacity, double symbolOpacity) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ambrelWithOpacity(color, fillOpacity));
    p.drawRoundedRect(tile, cornerRadius, cornerRadius);
    const QRectF symbol(tile.center().x() - symbolSize / 2, tile.center().y() - symbolSize / 2, symbolSize, symbolSize);
    AmbrelSymbols::paint(p, icon.symbol, symbol, ambrelWithOpacity(color, symbolOpacity));
    p.restore();
}

// ---- the shared row ----

ReturnBriefingRowBase::ReturnBriefingRowBase(QWidget* parent)
    : QAbstractButton(parent), badge_(new ReminderItemReceiptBadge({}, this)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    badge_->hide();
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The row is one accessible button: its receipt is read as the row's description.
    badge_->setFocusPolicy(Qt::NoFocus);
}

void ReturnBriefingRowBase::setContent(const ReturnBriefingRowContent& content) {
    if (content == content_ && !accessibleName().isEmpty()) return;
    content_ = content;
    // Titles come from the agent: the tooltip shows them as plain text.
    setToolTip(QString::fromStdString(content_.title).toHtmlEscaped());
    setAccessibleName(QString::fromStdString(content_.title));
    setAccessibleDescription(content_.receipt ? QString::fromStdString(ReminderItemReceiptStyle{*content_.receipt}.title())
                                              : QString());
    badge_->setVisible(content_.receipt.has_value() && opacity_ >= 1);
    if (content_.receipt) badge_->setReceiptStyle({*content_.receipt});
    contentChanged();
    update();
}

void ReturnBriefingRowBase::setRowOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    // The badge is a child of its own; it leaves as soon as the row fades.
    badge_->setVisible(content_.receipt.has_value() && opacity_ >= 1);
    setVisible(opacity_ > 0);
    update();
}

void ReturnBriefingRowBase::setRowScale(double scale, bool aboutTop) {
    if (scale == scale_ && aboutTop == scaleAboutTop_) return;
    scale_ = scale;
    scaleAboutTop_ = aboutTop;
    update();
}

void ReturnBriefingRowBase::applyRowScale(QPainter& p) const {
    if (scale_ == 1) return;
    const QPointF anchor(width() / 2.0, scaleAboutTop_ ? 0.0 : height());
    p.translate(anchor);
    p.scale(scale_, scale_);
    p.translate(-anchor);
}

void ReturnBriefingRowBase::setAppearance(const AmbrelPanelAppearance& appearance) {
    appearance_ = appearance;
    badge_->setAppearance(appearance);
    update();
}

void ReturnBriefingRowBase::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (hovering_) return;
    hovering_ = true;
    hoverChanged(true);
    update();
}

void ReturnBriefingRowBase::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (!hovering_) return;
    hovering_ = false;
    hoverChanged(false);
    update();
}

double ReturnBriefingRowBase::placeBadge(double right) {
    if (!content_.receipt) return right;
    const QSize size = badge_->sizeHint();
    const double left = right - size.width();
    badge_->setGeometry(static_cast<int>(left), (height() - size.height()) / 2, size.width(), size.height());
    return left;
}

// ---- the overview's row ----

ReturnBriefingTitleRow::ReturnBriefingTitleRow(QWidget* parent) : ReturnBriefingRowBase(parent) {
    setFixedHeight(static_cast<int>(Metrics::overviewRowHeight));
}

std::optional<ReturnBriefingIcon> ReturnBriefingTitleRow::icon() const {
    return returnBriefingIcon(content_.status, content_.receipt, false);
}

QSize ReturnBriefingTitleRow::sizeHint() const {
    return {static_cast<int>(Metrics::overviewWidth - 40), static_cast<int>(Metrics::overviewRowHeight)};
}

void ReturnBriefingTitleRow::hoverChanged(bool hovering) {
    if (onHoverChanged) onHoverChanged(hovering);
}

void ReturnBriefingTitleRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(opacity_);
    applyRowScale(p);
    const QColor primary = appearance_.primary();
    paintRowBox(p, QRectF(rect()), 11, hovering_ ? 0.09 : 0.035, ambrelWithOpacity(primary, hovering_ ? 0.11 : 0.045));

    const double midY = height() / 2.0;
    double left = 14;
    double right = width() - 14;
    // The chevron, 10 wide, at the trailing edge.
    AmbrelSymbols::paint(p, "chevron.right", QRectF(right - 10, midY - 5, 10, 10), ambrelWithOpacity(primary, 0.8));
    right -= 10 + 12;
    if (content_.receipt) right = placeBadge(right) - 12;
    if (const auto shown = icon()) {
        const QColor color = returnBriefingToneColor(shown->tone, content_.receipt, appearance_);
        paintReturnBriefingIconTile(p, QRectF(left, midY - 13, 26, 26), *shown, color, 11, 8, 0.11);
        left += 26 + 12;
    }
    paintTitle(p, QRectF(left, 0, std::max(0.0, right - left), height()), content_.title, 15, primary);
}

// ---- the neighbour row ----

ReturnBriefingNeighborRow::ReturnBriefingNeighborRow(Edge edge, quenby::Scheduler& main, QWidget* parent)
    : ReturnBriefingRowBase(parent), edge_(edge), hover_(main, 0, [this] { update(); }) {
    setFixedHeight(static_cast<int>(Metrics::neighborRowHeight));
}

std::optional<ReturnBriefingIcon> ReturnBriefingNeighborRow::icon() const {
    return returnBriefingIcon(content_.status, content_.receipt, true);
}

QSize ReturnBriefingNeighborRow::sizeHint() const {
    return {static_cast<int>(Metrics::detailCardWidth), static_cast<int>(Metrics::neighborRowHeight)};
}

void ReturnBriefingNeighborRow::contentChanged() {
    setAccessibleName(QString::fromStdString(
        ReturnBriefingTexts::neighborAccessibleName(edge_ == Edge::top, content_.title)));
}

void ReturnBriefingNeighborRow::hoverChanged(bool hovering) {
    hover_.animate(hovering ? 1 : 0, 0.12, AmbrelTimingCurve::easeOut());
}

void ReturnBriefingNeighborRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor primary = appearance_.primary();
    const QColor quiet = ambrelWithOpacity(primary, 0.8);
    const double h = hover_.value();
    const auto mix = [h](double rest, double hovered) { return rest + (hovered - rest) * h; };
    paintRowBox(p, QRectF(rect()), 10, mix(0.04, 0.085), ambrelWithOpacity(primary, mix(0.05, 0.11)));

    const double midY = height() / 2.0;
    double left = 12;
    double right = width() - 12;
    const bool top = edge_ == Edge::top;
    p.setFont(AmbrelPanelAppearance::font(10.5, QFont::Medium));
    p.setPen(quiet);
    p.drawText(QRectF(left, 0, 34, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(ReturnBriefingTexts::neighborLead(top)));
    left += 34 + 9;
    if (const auto shown = icon()) {
        const QColor color = returnBriefingToneColor(shown->tone, content_.receipt, appearance_);
        paintReturnBriefingIconTile(p, QRectF(left, midY - 11, 22, 22), *shown, color, 9.5, 7,
                                    mix(0.09, 0.14), mix(0.88, 1));
        left += 22 + 9;
    }
    AmbrelSymbols::paint(p, top ? "chevron.up" : "chevron.down", QRectF(right - 10, midY - 5, 10, 10), quiet);
    right -= 10 + 9;
    if (content_.receipt) right = placeBadge(right) - 9;
    paintTitle(p, QRectF(left, 0, std::max(0.0, right - left), height()), content_.title, 13.25, primary);
}

}  // namespace ambrel
