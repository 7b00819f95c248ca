#include "AmbrelKit/window/SingleReminderSizeResolver.h"

#include "AmbrelKit/panel/SuggestionCardView.h"

namespace ambrel {

QSize SingleReminderSizeResolver::size(const AmbrelPanelState& state, AmbrelPanelActions& actions) {
    const QSize fallback(width, width);
    if (!state.suggestion) return fallback;
    const auto& card = *state.suggestion;
    ContentKey key{card, SuggestionCardView::relatedItem(card, state, actions), state.recommendationNavigationPosition,
                   state.recommendationNavigationTotal,
                   state.reminderActionSuggestionID == card.id ? state.reminderActionError : std::nullopt};
    if (cachedKey_ == key && cachedSize_) return *cachedSize_;

    // The measuring copy takes no input, so it never calls the actions.
    ++measurements_;
    SuggestionCardView measuring(actions, main_, {}, true);
    measuring.setState(state);
    const int height = measuring.heightForWidth(width);
    if (height <= 0) return fallback;
    cachedKey_ = std::move(key);
    cachedSize_ = QSize(width, height);
    return *cachedSize_;
}

}  // namespace ambrel
