#include "AmbrelKit/panel/ReturnBriefingCarousel.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "AmbrelKit/panel/AmbrelSwapOverlay.h"
#include "AmbrelKit/panel/ReturnBriefingInteractionMonitor.h"
#include "AmbrelKit/panel/ReturnBriefingRows.h"

namespace ambrel {

using quenby::AmbrelSuggestion;
using Metrics = ReturnBriefingLayoutMetrics;

namespace {

std::optional<quenby::ActiveWorkItemDispositionKind> receiptOf(const AmbrelSuggestion& card,
                                                               const AmbrelPanelActions& actions) {
    if (auto change = actions.reminderChange(card)) return change->disposition.kind;
    return std::nullopt;
}

std::optional<size_t> indexOf(const std::vector<AmbrelSuggestion>& cards, const quenby::Uuid& id) {
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i].id == id) return i;
    return std::nullopt;
}

}  // namespace

ReturnBriefingCarousel::ReturnBriefingCarousel(AmbrelPanelActions& actions, quenby::Scheduler& main, QWidget* parent)
    : QWidget(parent), actions_(actions), main_(main) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(Metrics::overviewRowSpacing));
    previous_ = new ReturnBriefingNeighborRow(ReturnBriefingNeighborRow::Edge::top, main_, this);
    slot_ = new QWidget(this);
    auto* slotLayout = new QVBoxLayout(slot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    card_ = new ReturnBriefingExpandedCard(actions_, slot_);
    slotLayout->addWidget(card_);
    transition_ = new AmbrelSwapOverlay(main_, slot_);
    next_ = new ReturnBriefingNeighborRow(ReturnBriefingNeighborRow::Edge::bottom, main_, this);
    column->addWidget(previous_);
    column->addWidget(slot_);
    column->addWidget(next_);
    column->addStretch(1);
    previous_->hide();
    next_->hide();

    for (auto* row : {previous_, next_}) {
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            const auto k = selectedIndex().value_or(0);
            const size_t target = row == previous_ ? k - 1 : k + 1;
            if (target < cards_.size()) navigate(cards_[target]);
        });
    }
    monitor_ = new ReturnBriefingInteractionMonitor(
        this, main_, [this](bool inside) { actions_.setReturnBriefingFocusHovering(inside); },
        [this](int step) { navigate(step); });
    setAccessibleName(QString::fromUtf8(ReturnBriefingTexts::carouselLabel));
}

std::optional<size_t> ReturnBriefingCarousel::selectedIndex() const {
    if (!selected_) return std::nullopt;
    return indexOf(cards_, selected_->id);
}

void ReturnBriefingCarousel::setContent(const AmbrelPanelState& state, const std::vector<AmbrelSuggestion>& cards,
                                        const AmbrelSuggestion& selected, const ReturnBriefingCardText& text) {
    const bool cardChanged = selected_ && selected_->id != selected.id && card_->isVisible();
    QPixmap leaving;
    QRect leavingRect;
    if (cardChanged) {
        leaving = AmbrelSwapOverlay::picture(card_);
        leavingRect = card_->geometry();
    }
    cards_ = cards;
    selected_ = selected;
    const size_t k = selectedIndex().value_or(0);
    const int position = selectedIndex() ? static_cast<int>(k) + 1 : 1;
    card_->setAppearance(appearance_);
    card_->setCard(selected, text.title(selected), text.status(selected), position, static_cast<int>(cards_.size()),
                   state);

    auto fill = [&](ReturnBriefingNeighborRow* row, std::optional<size_t> index) {
        row->setVisible(index.has_value());
        if (!index) return;
        const AmbrelSuggestion& card = cards_[*index];
        row->setAppearance(appearance_);
        row->setContent({text.title(card), text.status(card), receiptOf(card, actions_)});
    };
    fill(previous_, selectedIndex() && k > 0 ? std::optional(k - 1) : std::nullopt);
    fill(next_, selectedIndex() && k + 1 < cards_.size() ? std::optional(k + 1) : std::nullopt);
    updateGeometry();

    if (cardChanged && !appearance_.reduceMotion) {
        const int forward = direction_ >= 1 ? 1 : -1;
        transition_->begin(leaving, leavingRect, card_, cardTransitionDuration, AmbrelTimingCurve::easeOut(),
                           [forward, this](bool entering, double p) {
                               const double travel = slot_->height();
                               // Forward: the new card rises from the bottom, the old one leaves at the top.
                               const double y = entering ? forward * (1 - p) * travel : -forward * p * travel;
                               return AmbrelSwapLook{entering ? p : 1 - p, 1, QPointF(0, y)};
                           });
    }
}

void ReturnBriefingCarousel::setAppearance(const AmbrelPanelAppearance& appearance) {
    appearance_ = appearance;
    card_->setAppearance(appearance);
    previous_->setAppearance(appearance);
    next_->setAppearance(appearance);
}

void ReturnBriefingCarousel::setContextRestorer(ReturnBriefingContextRestorer restorer) {
    card_->setContextRestorer(std::move(restorer));
}

void ReturnBriefingCarousel::navigate(int step) {
    if (cards_.empty()) return;
    const int k = static_cast<int>(selectedIndex().value_or(0));
    const int target = std::clamp(k + step, 0, static_cast<int>(cards_.size()) - 1);
    if (target == k) return;
    navigate(cards_[static_cast<size_t>(target)]);
}

void ReturnBriefingCarousel::navigate(const AmbrelSuggestion& card) {
    const auto t = indexOf(cards_, card.id);
    if (!t) return;
    const size_t k = selectedIndex().value_or(0);
    if (*t == k) return;
    direction_ = k < *t ? 1 : -1;
    actions_.showReturnBriefingPreview(card.id);
}

bool ReturnBriefingCarousel::isChangingCard() const { return transition_->isRunning(); }

int ReturnBriefingCarousel::heightForWidth(int width) const {
    int height = card_->heightForWidth(width);
    for (auto* row : {previous_, next_})
        if (!row->isHidden()) height += static_cast<int>(Metrics::neighborRowHeight + Metrics::overviewRowSpacing);
    return height;
}

// ---- height probe ----

ReturnBriefingHeightProbe::ReturnBriefingHeightProbe(AmbrelPanelActions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DontShowOnScreen);
    hide();
}

void ReturnBriefingHeightProbe::setContent(const AmbrelPanelState& state, const std::vector<AmbrelSuggestion>& cards,
                                           const ReturnBriefingCardText& text) {
    // One measuring card per briefing card, reused while the count holds.
    while (cards_.size() > cards.size()) {
        delete cards_.back().second;
        cards_.pop_back();
    }
    while (cards_.size() < cards.size()) cards_.emplace_back(quenby::Uuid(), new ReturnBriefingExpandedCard(actions_, this));
    for (size_t i = 0; i < cards.size(); ++i) {
        cards_[i].first = cards[i].id;
        cards_[i].second->setAppearance(appearance_);
        cards_[i].second->setCard(cards[i], text.title(cards[i]), text.status(cards[i]), static_cast<int>(i) + 1,
                                  static_cast<int>(cards.size()), state);
    }
}

std::map<quenby::Uuid, double> ReturnBriefingHeightProbe::heights(int width) const {
    std::map<quenby::Uuid, double> out;
    const int count = static_cast<int>(cards_.size());
    for (int i = 0; i < count; ++i) {
        const auto& [id, card] = cards_[static_cast<size_t>(i)];
        const double height = card->heightForWidth(width) + Metrics::neighborAllowance(i, count);
        if (!std::isfinite(height) || height <= 0) continue;
        // The same card twice keeps its larger height.
        auto [it, inserted] = out.emplace(id, height);
        if (!inserted) it->second = std::max(it->second, height);
    }
    return out;
}

}  // namespace ambrel
