#include "AmbrelKit/window/ReturnBriefingWindowSize.h"

#include <QFontMetricsF>

#include <algorithm>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/ReturnBriefingLayout.h"

namespace ambrel {

namespace {

using Metrics = ReturnBriefingLayoutMetrics;

double textHeight(const std::string& text, const QFont& font, double width) {
    if (text.empty()) return 0;
    const QFontMetricsF metrics(font);
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, QString::fromStdString(text)).height();
}

}  // namespace

QSizeF returnBriefingWindowSize(const AmbrelPanelState& state, std::optional<double> measuredCardHeight) {
    const auto& cards = state.returnBriefingCards;
    const auto selected =
        state.selectedReturnBriefingID
            ? std::find_if(cards.begin(), cards.end(),
                           [&](const auto& card) { return card.id == *state.selectedReturnBriefingID; })
            : cards.end();
    if (selected == cards.end())
        return {Metrics::overviewWidth, Metrics::overviewHeight(static_cast<int>(cards.size()))};

    double height = 0;
    if (measuredCardHeight) {
        height = *measuredCardHeight + Metrics::measuredDetailChromeHeight;
    } else {
        // Title and action sentence at the card's width, the rest is chrome.
        const double width = Metrics::detailCardWidth - 40;
        height = textHeight(selected->title, AmbrelPanelAppearance::font(20, QFont::DemiBold), width) +
                 textHeight(selected->message, AmbrelPanelAppearance::font(15), width) +
                 Metrics::estimatedDetailChromeHeight +
                 Metrics::neighborAllowance(static_cast<int>(selected - cards.begin()), static_cast<int>(cards.size()));
    }
    return {Metrics::detailWidth, std::clamp(height, Metrics::minimumDetailHeight, Metrics::maximumDetailHeight)};
}

}  // namespace ambrel
