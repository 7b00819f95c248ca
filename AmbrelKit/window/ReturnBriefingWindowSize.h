#pragma once

// The panel window's size while it shows a return briefing: the overview's
// fixed width and row-count height, or, with a card open, the detail width and
// the card's measured height (else an estimate from its text), clamped.

#include <QSizeF>

#include <optional>

#include "AmbrelKit/model/AmbrelPanelState.h"

namespace ambrel {

QSizeF returnBriefingWindowSize(const AmbrelPanelState& state, std::optional<double> measuredCardHeight);

}  // namespace ambrel
