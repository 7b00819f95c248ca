#include "AmbrelKit/window/ReturnBriefingWindowSize.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/ReturnBriefingLayout.h"

namespace ambrel {

namespace {

using Metrics = ReturnBriefingLayoutMetrics;

// The wrapped height of `text` at `width`, with `lineSpacing` between lines, rounded up.
double textHeight(const std::string& text, const QFont& font, double width, double lineSpacing) {
    if (text.empty()) return 0;
    const QFontMetricsF metrics(font);
    const double wrapped =
        metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, QString::fromStdString(text)).height();
    const double lines = std::max(1.0, std::round(wrapped / metrics.lineSpacing()));
    return std::ceil(wrapped + (lines - 1) * lineSpacing);
}

}  // namespace

double estimatedReturnBriefingHeight(const AmbrelPanelState& state, size_t index) {
    const auto& cards = state.returnBriefingCards;
    if (index >= cards.size()) return 0;
    const quenby::AmbrelSuggestion& card = cards[index];
    const quenby::ActiveWorkItem* item = nullptr;
    for (const auto& candidate : state.workItems) {
        if (std::find(card.relatedWorkItemIDs.begin(), card.relatedWorkItemIDs.end(), candidate.id) !=
            card.relatedWorkItemIDs.end()) {
            item = &candidate;
            break;
        }
    }
    const std::optional<quenby::ActiveWorkItem> related = item ? std::optional(*item) : std::nullopt;
    const double title =
        std::max(textHeight(item ? item->title : card.title, AmbrelPanelAppearance::font(15, QFont::DemiBold), 330, 0),
                 44.0) +
        49;
    const double milestoneText =
        item ? textHeight(item->currentMilestone, AmbrelPanelAppearance::font(13.5), 496, 2) : 0;
    const double milestone = milestoneText > 0 ? milestoneText + 10 : 0;
    const double action =
        std::max(textHeight(returnBriefingActionText(card.message, related),
                            AmbrelPanelAppearance::font(14.25, QFont::DemiBold), 450, 2) +
                     22,
                 40.0) +
        23;
    double context = 0;
    if (const quenby::WorkContextTarget* target = item ? item->primaryContextTarget() : nullptr) {
        const double c = textHeight(target->displayTitle, AmbrelPanelAppearance::font(12.75, QFont::DemiBold), 420, 0) + 16;
        context = std::max(c, 42.0) + 8;
    }
    return Metrics::neighborAllowance(static_cast<int>(index), static_cast<int>(cards.size())) + title + milestone +
           action + context + 36 + Metrics::estimatedDetailChromeHeight;
}

QSizeF returnBriefingWindowSize(const AmbrelPanelState& state, std::optional<double> measuredCardHeight) {
    const auto& cards = state.returnBriefingCards;
    const auto selected =
        state.selectedReturnBriefingID
            ? std::find_if(cards.begin(), cards.end(),
                           [&](const auto& card) { return card.id == *state.selectedReturnBriefingID; })
            : cards.end();
    if (selected == cards.end())
        return {Metrics::overviewWidth, Metrics::overviewHeight(static_cast<int>(cards.size()))};

    const double height = measuredCardHeight
                              ? *measuredCardHeight + Metrics::measuredDetailChromeHeight
                              : estimatedReturnBriefingHeight(state, static_cast<size_t>(selected - cards.begin()));
    return {Metrics::detailWidth, std::clamp(height, Metrics::minimumDetailHeight, Metrics::maximumDetailHeight)};
}

}  // namespace ambrel
