#pragma once

// The panel window's size while it shows a return briefing: the overview's
// fixed width and row-count height, or, with a card open, the detail width and
// the card's measured height (else an estimate from its text), clamped.

#include <QSizeF>

#include <cstddef>
#include <optional>

#include "AmbrelKit/model/AmbrelPanelState.h"

namespace ambrel {

// The window height for card `index` before its measured height is known:
// the related item's title, milestone, the action sentence and the context
// line measured at the card's widths with their minima, the neighbour rows,
// and the chrome. Unclamped; 0 for an index out of range.
double estimatedReturnBriefingHeight(const AmbrelPanelState& state, size_t index);

QSizeF returnBriefingWindowSize(const AmbrelPanelState& state, std::optional<double> measuredCardHeight);

}  // namespace ambrel
