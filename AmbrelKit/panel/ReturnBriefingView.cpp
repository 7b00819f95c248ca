#include "AmbrelKit/panel/ReturnBriefingView.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "AmbrelKit/panel/AmbrelFieldMark.h"
#include "AmbrelKit/panel/AmbrelPalette.h"
#include "AmbrelKit/panel/AmbrelPanelSurface.h"
#include "AmbrelKit/panel/AmbrelPanelText.h"
#include "AmbrelKit/panel/AmbrelSwapOverlay.h"
#include "AmbrelKit/panel/ReminderFeedbackActions.h"
#include "AmbrelKit/panel/ReturnBriefingRows.h"
#include "AmbrelKit/panel/SuggestionCardView.h"

namespace ambrel {

using quenby::AmbrelSuggestion;
using Metrics = ReturnBriefingLayoutMetrics;

namespace {

constexpr int carouselInsetX = 10;
constexpr int carouselInsetY = 8;
constexpr int headingHeight = 17 + 9;
// How small the rows get as they retreat behind the open card.
constexpr double retreatScale = 0.965;

class BriefingHairline final : public QWidget {
public:
    explicit BriefingHairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }
    AmbrelPanelAppearance appearance;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), ambrelWithOpacity(appearance.separator(), 0.32 / 0.3));
    }
};

}  // namespace

// Lays out its children by hand: the overview fills it, the carousel sits
// above it inset, the zoom layer covers both.
class ReturnBriefingView::Canvas final : public QWidget {
public:
    Canvas(ReturnBriefingView& view, QWidget* parent) : QWidget(parent), view_(view) {}

protected:
    void resizeEvent(QResizeEvent*) override { view_.layoutCanvas(); }

private:
    ReturnBriefingView& view_;
};

// Draws the zoom: a ghost card growing from the row and, from a third of the
// way, a picture of the carousel fading in inside it.
class ReturnBriefingView::ZoomLayer final : public QWidget {
public:
    ZoomLayer(ReturnBriefingView& view, QWidget* parent) : QWidget(parent), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto frame = ReturnBriefingZoom::frame(view_.zoomSource_, QSizeF(size()), view_.zoom_.value());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath ghost;
        ghost.addRoundedRect(frame.ghost, frame.cornerRadius, frame.cornerRadius);
        if (frame.shadowOpacity > 0) {
            // A soft shadow: a few widening, fading outlines below the card.
            for (int i = 1; i <= 4; ++i) {
                const double grow = frame.shadowRadius * i / 8.0;
                QPainterPath ring;
                ring.addRoundedRect(frame.ghost.translated(0, frame.shadowOffsetY).adjusted(-grow, -grow, grow, grow),
                                    frame.cornerRadius + grow, frame.cornerRadius + grow);
                p.fillPath(ring, QColor::fromRgbF(0, 0, 0, static_cast<float>(frame.shadowOpacity / 4)));
            }
        }
        p.fillPath(ghost, QColor::fromRgbF(1, 1, 1, 0.075f));
        p.setPen(QPen(ambrelWithOpacity(view_.appearance_.primary(), 0.09), 0.7));
        p.drawPath(ghost);
        if (frame.contentOpacity <= 0 || view_.zoomPicture_.isNull()) return;
        p.setClipPath(ghost);
        p.setOpacity(frame.contentOpacity);
        const QRectF content(carouselInsetX, carouselInsetY, width() - 2 * carouselInsetX,
                             height() - 2 * carouselInsetY);
        p.translate(content.center());
        p.scale(frame.contentScale, frame.contentScale);
        p.translate(-content.center());
        p.drawPixmap(content.topLeft(), view_.zoomPicture_);
    }

private:
    ReturnBriefingView& view_;
};

ReturnBriefingView::ReturnBriefingView(const AmbrelPanelState& state, AmbrelPanelActions& actions,
                                       quenby::Scheduler& main, QWidget* parent)
    : QWidget(parent),
      actions_(actions),
      main_(main),
      drag_(actions, nullptr),
      zoom_(main, 0, [this] { zoomFrame(); }),
      retreat_(main, 0, [this] { layoutRows(); }) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);

    header_ = new QWidget(this);
    auto* header = new QHBoxLayout(header_);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(11);
    orb_ = new AmbrelFieldMark(main_, header_);
    orb_->setFixedSize(32, 32);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = ambrelPlainLabel(header_, 16, QFont::Bold, false, false);
    summary_ = ambrelPlainLabel(header_, 11.5, QFont::Medium, false, false);
    texts->addWidget(title_);
    texts->addWidget(summary_);
    collapse_ = new ReminderCollapseButton(actions_, header_, ReminderCollapseButton::Look::briefing);
    collapse_->setToolTip(QString::fromUtf8(ReturnBriefingTexts::collapseHelp));
    collapse_->setAccessibleName(QString::fromUtf8(ReturnBriefingTexts::collapseLabel));
    header->addWidget(orb_);
    header->addLayout(texts, 1);
    header->addWidget(collapse_);
    header_->installEventFilter(this);
    column->addWidget(header_);
    column->addSpacing(15);
    divider_ = new BriefingHairline(this);
    column->addWidget(divider_);
    column->addSpacing(15);

    canvas_ = new Canvas(*this, this);
    column->addWidget(canvas_, 1);

    overview_ = new QWidget(canvas_);
    heading_ = ambrelPlainLabel(overview_, 11.5, QFont::DemiBold, false, false);
    heading_->setContentsMargins(3, 0, 3, 0);
    list_ = new QScrollArea(overview_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(false);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rowsHost_ = new QWidget;
    rowsHost_->setAttribute(Qt::WA_TranslucentBackground);
    list_->setWidget(rowsHost_);
    // The scroll area turned this on; filled, the translucent host would clear the surface under it.
    rowsHost_->setAutoFillBackground(false);
    list_->viewport()->installEventFilter(this);

    probe_ = new ReturnBriefingHeightProbe(actions_, canvas_);
    carousel_ = new ReturnBriefingCarousel(actions_, main_, canvas_);
    carousel_->hide();
    zoomLayer_ = new ZoomLayer(*this, canvas_);

    setState(state);
}

QAbstractButton* ReturnBriefingView::collapseButton() const { return collapse_; }

std::string ReturnBriefingView::displayTitle(const AmbrelSuggestion& card, const AmbrelPanelState& state,
                                             const AmbrelPanelActions& actions) {
    if (auto item = SuggestionCardView::relatedItem(card, state, actions)) return item->title;
    return card.title;
}

std::optional<quenby::ActiveWorkItemStatus> ReturnBriefingView::status(const AmbrelSuggestion& card,
                                                                       const AmbrelPanelState& state,
                                                                       const AmbrelPanelActions& actions) {
    if (auto item = SuggestionCardView::relatedItem(card, state, actions)) return item->status;
    return std::nullopt;
}

int ReturnBriefingView::handledCount(const AmbrelPanelState& state, const AmbrelPanelActions& actions) {
    return static_cast<int>(std::count_if(state.returnBriefingCards.begin(), state.returnBriefingCards.end(),
                                          [&](const AmbrelSuggestion& card) {
                                              return actions.reminderChange(card).has_value();
                                          }));
}

ReturnBriefingCardText ReturnBriefingView::cardText() const {
    return {[this](const AmbrelSuggestion& card) { return displayTitle(card, state_, actions_); },
            [this](const AmbrelSuggestion& card) { return status(card, state_, actions_); }};
}

bool ReturnBriefingView::isZooming() const { return zoom_.isAnimating(); }

void ReturnBriefingView::setState(const AmbrelPanelState& state) {
    const auto previous = selected_;
    state_ = state;
    selected_.reset();
    if (state_.selectedReturnBriefingID) {
        for (const auto& card : state_.returnBriefingCards)
            if (card.id == *state_.selectedReturnBriefingID) selected_ = card;
    }
    apply();
    const bool changed = previous.has_value() != selected_.has_value();
    if (changed) selectionChanged(previous);
}

void ReturnBriefingView::setAppearance(const AmbrelPanelAppearance& appearance) {
    appearance_ = appearance;
    probe_->setAppearance(appearance);
    carousel_->setAppearance(appearance);
    apply();
}

void ReturnBriefingView::setContextRestorer(ReturnBriefingContextRestorer restorer) {
    carousel_->setContextRestorer(std::move(restorer));
}

void ReturnBriefingView::apply() {
    const auto& cards = state_.returnBriefingCards;
    const int n = static_cast<int>(cards.size());
    const int h = handledCount(state_, actions_);
    const QColor primary = appearance_.primary();
    const QColor quiet = ambrelWithOpacity(primary, 0.8);

    orb_->setReduceMotion(appearance_.reduceMotion);
    orb_->configure(32, true, state_.visualEvent);
    title_->setText(QString::fromStdString(ReturnBriefingTexts::headerTitle(cards)));
    ambrelSetTextColor(title_, primary);
    summary_->setText(QString::fromStdString(ReturnBriefingTexts::summary(n, h)));
    ambrelSetTextColor(summary_, quiet);
    collapse_->setState(state_);
    collapse_->setAppearance(appearance_);
    static_cast<BriefingHairline*>(divider_)->appearance = appearance_;
    heading_->setText(QString::fromStdString(ReturnBriefingTexts::overviewHeading(n, h)));
    list_->setVerticalScrollBarPolicy(n > 5 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);

    applyRows();
    const ReturnBriefingCardText text = cardText();
    if (selected_) carousel_->setContent(state_, cards, *selected_, text);
    probe_->setContent(state_, cards, text);
    reportHeights();
    update();
}

void ReturnBriefingView::applyRows() {
    const auto& cards = state_.returnBriefingCards;
    while (rows_.size() > cards.size()) {
        delete rows_.back();
        rows_.pop_back();
    }
    while (rows_.size() < cards.size()) {
        auto* row = new ReturnBriefingTitleRow(rowsHost_);
        const size_t index = rows_.size();
        connect(row, &QAbstractButton::clicked, this, [this, index] {
            if (index < state_.returnBriefingCards.size())
                actions_.showReturnBriefingPreview(state_.returnBriefingCards[index].id);
        });
        row->onHoverChanged = [this, index](bool hovering) {
            if (index < state_.returnBriefingCards.size())
                actions_.setReturnBriefingTitleHovering(state_.returnBriefingCards[index].id, hovering);
        };
        row->show();
        rows_.push_back(row);
    }
    for (size_t i = 0; i < cards.size(); ++i) {
        const auto change = actions_.reminderChange(cards[i]);
        rows_[i]->setAppearance(appearance_);
        rows_[i]->setContent({displayTitle(cards[i], state_, actions_), status(cards[i], state_, actions_),
                              change ? std::optional(change->disposition.kind) : std::nullopt});
    }
    layoutRows();
}

void ReturnBriefingView::layoutCanvas() {
    const QRect area = canvas_->rect();
    overview_->setGeometry(area);
    heading_->setGeometry(0, 0, area.width(), headingHeight - 9);
    list_->setGeometry(0, headingHeight, area.width(), std::max(0, area.height() - headingHeight));
    carousel_->setGeometry(area.adjusted(carouselInsetX, carouselInsetY, -carouselInsetX, -carouselInsetY));
    zoomLayer_->setGeometry(area);
    probe_->setGeometry(0, 0, static_cast<int>(Metrics::detailCardWidth), 10);
    layoutRows();
}

void ReturnBriefingView::layoutRows() {
    const int width = list_->viewport()->width();
    const int pitch = static_cast<int>(Metrics::overviewRowHeight + Metrics::overviewRowSpacing);
    const int count = static_cast<int>(rows_.size());
    rowsHost_->resize(width, std::max(0, count * pitch - static_cast<int>(Metrics::overviewRowSpacing)));
    const double p = retreat_.value();
    for (int i = 0; i < count; ++i) {
        const double offset = returnBriefingRetreatOffset(i, retreatIndex_) * p;
        rows_[static_cast<size_t>(i)]->setGeometry(0, i * pitch + static_cast<int>(std::lround(offset)), width,
                                                   static_cast<int>(Metrics::overviewRowHeight));
        rows_[static_cast<size_t>(i)]->setRowOpacity(1 - p);
        // Rows from the chosen one down shrink towards their top edge, the rows above towards their bottom.
        rows_[static_cast<size_t>(i)]->setRowScale(1 - (1 - retreatScale) * p, i >= retreatIndex_.value_or(0));
    }
    // The heading fades out as the rows retreat and back in as they return.
    ambrelSetTextColor(heading_, ambrelWithOpacity(appearance_.primary(), 0.8 * (1 - p)));
    heading_->setVisible(p < 1);
}

std::optional<QRectF> ReturnBriefingView::rowFrame(const quenby::Uuid& cardID) const {
    const auto& cards = state_.returnBriefingCards;
    for (size_t i = 0; i < cards.size() && i < rows_.size(); ++i) {
        if (cards[i].id != cardID) continue;
        const QWidget* row = rows_[i];
        const int pitch = static_cast<int>(Metrics::overviewRowHeight + Metrics::overviewRowSpacing);
        if (row->width() <= 0) return std::nullopt;
        const QPoint topLeft = rowsHost_->mapTo(canvas_, QPoint(0, static_cast<int>(i) * pitch));
        return QRectF(topLeft, QSizeF(row->width(), row->height()));
    }
    return std::nullopt;
}

void ReturnBriefingView::reportHeights() {
    for (const auto& [id, height] : probe_->heights(static_cast<int>(Metrics::detailCardWidth))) {
        auto it = reportedHeights_.find(id);
        if (it != reportedHeights_.end() && it->second == height) continue;
        reportedHeights_[id] = height;
        actions_.reportReturnBriefingCardHeight(id, height);
    }
}

void ReturnBriefingView::selectionChanged(const std::optional<AmbrelSuggestion>& previous) {
    const bool opening = selected_.has_value();
    const AmbrelSuggestion& card = opening ? *selected_ : *previous;
    int index = 0;
    for (size_t i = 0; i < state_.returnBriefingCards.size(); ++i)
        if (state_.returnBriefingCards[i].id == card.id) index = static_cast<int>(i);
    zoomSource_ = ReturnBriefingZoom::source(rowFrame(card.id), index, canvas_->width());
    retreatIndex_ = index;
    // The row's list no longer scrolls or takes the pointer while a card is open.
    list_->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents, opening);
    list_->verticalScrollBar()->setEnabled(!opening);

    if (opening) {
        carousel_->setGeometry(canvas_->rect().adjusted(carouselInsetX, carouselInsetY, -carouselInsetX, -carouselInsetY));
        if (carousel_->layout()) carousel_->layout()->activate();
        zoomPicture_ = AmbrelSwapOverlay::picture(carousel_);
        carousel_->hide();
    } else {
        if (carousel_->isVisible()) zoomPicture_ = AmbrelSwapOverlay::picture(carousel_);
        carousel_->hide();
    }
    zoomLayer_->show();
    zoomLayer_->raise();
    const double target = opening ? 1 : 0;
    zoom_.animate(target, zoomDuration);
    retreat_.animate(target, zoomDuration);
    zoomFrame();
}

void ReturnBriefingView::zoomFrame() {
    const double p = zoom_.value();
    const bool settled = !zoom_.isAnimating();
    if (settled && selected_ && p >= 1) {
        zoomLayer_->hide();
        carousel_->show();
        carousel_->raise();
        zoomPicture_ = QPixmap();
    } else if (settled && !selected_ && p <= 0) {
        zoomLayer_->hide();
        zoomPicture_ = QPixmap();
    }
    zoomLayer_->update();
}

void ReturnBriefingView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    AmbrelPanelSurface surface;
    surface.cornerRadius = AmbrelPanelSurface::cardCornerRadius;
    surface.emphasized = hovering_;
    surface.externallyManaged = AmbrelPanelSurface::isExternallyManaged(*this);
    surfaceCache_.paint(p, surface, QRectF(rect()), appearance_);
}

void ReturnBriefingView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (hovering_) return;
    hovering_ = true;
    actions_.setReturnBriefingListHovering(true);
    update();
}

void ReturnBriefingView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!hovering_) return;
    hovering_ = false;
    actions_.setReturnBriefingListHovering(false);
    update();
}

bool ReturnBriefingView::eventFilter(QObject* watched, QEvent* event) {
    // The header moves the window; its button keeps working.
    if (watched == header_) drag_.follow(*event);
    if (watched == list_->viewport() && event->type() == QEvent::Resize) layoutRows();
    return QWidget::eventFilter(watched, event);
}

}  // namespace ambrel
