#pragma once

// The return briefing's open card between compact rows for its previous and
// next card, and the hidden measuring copy of every card. The carousel moves
// between cards on a click on a neighbour row or one scroll step, always by
// asking the model; the card that the model then selects slides in from the
// side it came from. The height probe lays every card out exactly as the
// carousel shows it and reports each height with its neighbour rows, so the
// window can take the right height before a card opens. Main thread only.

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/model/AmbrelPanelState.h"
#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/ReturnBriefingExpandedCard.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

class AmbrelSwapOverlay;
class ReturnBriefingInteractionMonitor;
class ReturnBriefingNeighborRow;

// A card's title and status as the briefing view decides them.
struct ReturnBriefingCardText {
    std::function<std::string(const quenby::AmbrelSuggestion&)> title;
    std::function<std::optional<quenby::ActiveWorkItemStatus>(const quenby::AmbrelSuggestion&)> status;
};

class ReturnBriefingCarousel final : public QWidget {
public:
    static constexpr double cardTransitionDuration = 0.28;

    ReturnBriefingCarousel(AmbrelPanelActions& actions, quenby::Scheduler& main, QWidget* parent = nullptr);

    // `selected` is one of `cards` (else it shows as the first of them).
    void setContent(const AmbrelPanelState& state, const std::vector<quenby::AmbrelSuggestion>& cards,
                    const quenby::AmbrelSuggestion& selected, const ReturnBriefingCardText& text);
    void setAppearance(const AmbrelPanelAppearance& appearance);
    void setContextRestorer(ReturnBriefingContextRestorer restorer);

    // Asks the model for the card `step` places away (clamped to the list).
    void navigate(int step);
    void navigate(const quenby::AmbrelSuggestion& card);
    // +1: the last move went forward (the new card came in from the bottom).
    int navigationDirection() const { return direction_; }
    bool isChangingCard() const;

    ReturnBriefingNeighborRow* previousRow() const { return previous_; }
    ReturnBriefingNeighborRow* nextRow() const { return next_; }
    ReturnBriefingExpandedCard* card() const { return card_; }
    ReturnBriefingInteractionMonitor* monitor() const { return monitor_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    std::optional<size_t> selectedIndex() const;

    AmbrelPanelActions& actions_;
    quenby::Scheduler& main_;
    std::vector<quenby::AmbrelSuggestion> cards_;
    std::optional<quenby::AmbrelSuggestion> selected_;
    AmbrelPanelAppearance appearance_;
    int direction_ = 1;

    ReturnBriefingNeighborRow* previous_;
    QWidget* slot_;
    ReturnBriefingExpandedCard* card_;
    AmbrelSwapOverlay* transition_;
    ReturnBriefingNeighborRow* next_;
    ReturnBriefingInteractionMonitor* monitor_;
};

// Hidden: lays out every card at the width it is given and tells each
// height with the carousel's neighbour rows.
class ReturnBriefingHeightProbe final : public QWidget {
public:
    ReturnBriefingHeightProbe(AmbrelPanelActions& actions, QWidget* parent = nullptr);

    void setContent(const AmbrelPanelState& state, const std::vector<quenby::AmbrelSuggestion>& cards,
                    const ReturnBriefingCardText& text);
    void setAppearance(const AmbrelPanelAppearance& appearance) { appearance_ = appearance; }
    // Each card's height at `width`, neighbour rows included; only finite positive heights.
    std::map<quenby::Uuid, double> heights(int width) const;

private:
    AmbrelPanelActions& actions_;
    AmbrelPanelAppearance appearance_;
    std::vector<std::pair<quenby::Uuid, ReturnBriefingExpandedCard*>> cards_;
};

}  // namespace ambrel
