#pragma once

// The fixed colours every page draws with, and the named tints that
// presentations hand to views. Plain values: the widgets turn them into
// colours of the desktop's palette.

namespace quenby::app {

// An sRGB colour, components in 0...1.
struct ThemeColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const ThemeColor&, const ThemeColor&) = default;
};

// Named tints: the first three follow the palette's text colour, the rest are
// fixed colours of the theme or of the system.
enum class KitTint { primary, secondary, tertiary, accent, violet, positive, warning, risk, orange, green, red };

namespace AmbrelTheme {
inline constexpr ThemeColor accent{0.34, 0.51, 0.98, 1};
inline constexpr ThemeColor violet{0.58, 0.38, 0.96, 1};
inline constexpr ThemeColor positive{0.24, 0.72, 0.51, 1};
inline constexpr ThemeColor warning{0.86, 0.61, 0.22, 1};
inline constexpr ThemeColor risk{0.93, 0.36, 0.36, 1};
// The system's orange, green, red and cyan as the desktop shows them.
inline constexpr ThemeColor systemOrange{1.0, 0.58, 0.0, 1};
inline constexpr ThemeColor systemGreen{0.20, 0.70, 0.35, 1};
inline constexpr ThemeColor systemRed{0.92, 0.26, 0.24, 1};
inline constexpr ThemeColor systemCyan{0.20, 0.68, 0.90, 1};
// The share of the text colour that readable secondary text keeps.
inline constexpr double readableSecondaryOpacity = 0.78;
}  // namespace AmbrelTheme

}  // namespace quenby::app
