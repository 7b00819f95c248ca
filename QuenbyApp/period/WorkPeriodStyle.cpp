#include "QuenbyApp/period/WorkPeriodStyle.h"

namespace quenby::app {

ThemeColor WorkPeriodColor::resolved(bool darkAppearance, ThemeColor textColor) const {
    switch (base) {
        case Base::transparent: return {0, 0, 0, 0};
        case Base::text: textColor.alpha *= opacity; return textColor;
        case Base::adaptive: return darkAppearance ? dark : light;
    }
    return {0, 0, 0, 0};
}

WorkPeriodColor WorkPeriodStyle::color(Role role) {
    using Base = WorkPeriodColor::Base;
    switch (role) {
        case Role::canvas: return {Base::transparent, 0};
        case Role::ink: return {Base::text, 1};
        case Role::inset: return {Base::text, 0.035};
        case Role::border: return {Base::text, 0.1};
        case Role::secondary: return color(0x536075, 0xBDCADC);
        case Role::accent: return color(0x3565BC, 0x9FC1FA);
        case Role::positive: return color(0x28734E, 0x94D8B2);
        case Role::waiting: return color(0x8A601F, 0xECC68B);
        case Role::risk: return color(0xB73A43, 0xF2929A);
    }
    return {};
}

WorkPeriodStyle::Role WorkPeriodStyle::statusColor(std::string_view status) {
    if (status == "completed") return Role::positive;
    if (status == "progressing") return Role::accent;
    if (status == "waiting") return Role::waiting;
    if (status == "at_risk") return Role::risk;
    return Role::secondary;
}

}  // namespace quenby::app
