#pragma once

// The fixed palette of the day and week review: nine colour roles, and which
// role a work item's status is shown in. Five roles carry a light and a dark
// value; the others follow the palette's text colour or are transparent, so
// the widgets resolve every role against the desktop palette when they draw.
// Plain constant values; thread-safe.

#include <cstdint>
#include <string_view>

#include "QuenbyApp/window/AmbrelTheme.h"

namespace quenby::app {

// One role's colour, before the appearance is known.
struct WorkPeriodColor {
    enum class Base {
        transparent,
        text,      // the palette's text colour at `opacity`
        adaptive,  // `light` or `dark` by appearance
    };
    Base base = Base::transparent;
    double opacity = 1;
    ThemeColor light{0, 0, 0, 0};
    ThemeColor dark{0, 0, 0, 0};

    // A dark appearance takes the dark value, every other appearance the light one.
    ThemeColor resolved(bool darkAppearance, ThemeColor textColor) const;

    friend bool operator==(const WorkPeriodColor&, const WorkPeriodColor&) = default;
};

struct WorkPeriodStyle {
    enum class Role { canvas, ink, inset, border, secondary, accent, positive, waiting, risk };

    static WorkPeriodColor color(Role role);
    // "completed", "progressing", "waiting", "at_risk" have colours of their
    // own (exact spelling); any other status is secondary.
    static Role statusColor(std::string_view status);

private:
    // A light and a dark value given as 0xRRGGBB, opaque sRGB.
    static constexpr WorkPeriodColor color(uint32_t light, uint32_t dark) {
        return {WorkPeriodColor::Base::adaptive, 1, rgb(light), rgb(dark)};
    }
    static constexpr ThemeColor rgb(uint32_t value) {
        return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1};
    }
};

}  // namespace quenby::app
