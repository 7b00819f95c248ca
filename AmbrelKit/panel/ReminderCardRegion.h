#pragma once

// The rounded, faintly filled and outlined box behind one region of a
// reminder card, and the switch for the card's "glass" look. An action
// region has no fill, only an outline. Main thread only.

#include <QColor>
#include <QRectF>

#include <optional>
#include <string_view>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"

class QPainter;

namespace ambrel {

struct ReminderCardText {
    // The card looks this build carries; the glass look is among them.
    static constexpr std::string_view activeVariants[] = {"reminder-v2", "glass-v3"};
    static bool isEnabled();
};

struct ReminderCardRegion {
    double cornerRadius = 12;
    double baselineFill = 0;    // the look in force does not use it
    double baselineStroke = 0;  // nor this
    bool isAction = false;

    // Without a fill for action regions.
    std::optional<QColor> fill(const AmbrelPanelAppearance& appearance, bool reduceTransparency) const;
    QColor stroke(const AmbrelPanelAppearance& appearance) const;
    double lineWidth(const AmbrelPanelAppearance& appearance) const { return appearance.highContrast ? 1.0 : 0.6; }

    void paint(QPainter& painter, const QRectF& rect, const AmbrelPanelAppearance& appearance,
               bool reduceTransparency = false) const;
};

}  // namespace ambrel
