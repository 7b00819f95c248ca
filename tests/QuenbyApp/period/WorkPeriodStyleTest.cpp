// The period palette in both appearances and the colour of each status.

#include <gtest/gtest.h>

#include "QuenbyApp/period/WorkPeriodStyle.h"

using namespace quenby::app;

namespace {

using Role = WorkPeriodStyle::Role;

ThemeColor bytes(int red, int green, int blue) { return {red / 255.0, green / 255.0, blue / 255.0, 1}; }

TEST(PeriodStyleTest, AdaptiveColoursInBothAppearances) {
    struct Case {
        Role role;
        ThemeColor light;
        ThemeColor dark;
    };
    const Case cases[] = {
        {Role::secondary, bytes(83, 96, 117), bytes(189, 202, 220)},
        {Role::accent, bytes(53, 101, 188), bytes(159, 193, 250)},
        {Role::positive, bytes(40, 115, 78), bytes(148, 216, 178)},
        {Role::waiting, bytes(138, 96, 31), bytes(236, 198, 139)},
        {Role::risk, bytes(183, 58, 67), bytes(242, 146, 154)},
    };
    const ThemeColor text{0.1, 0.1, 0.1, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        const WorkPeriodColor color = WorkPeriodStyle::color(c.role);
        EXPECT_EQ(color.base, WorkPeriodColor::Base::adaptive);
        EXPECT_EQ(color.resolved(false, text), c.light);
        EXPECT_EQ(color.resolved(true, text), c.dark);
    }
}

TEST(PeriodStyleTest, DerivedColoursFollowTheText) {
    const ThemeColor darkText{0.1, 0.1, 0.12, 1};
    const ThemeColor lightText{0.95, 0.95, 0.96, 0.9};
    struct Case {
        Role role;
        WorkPeriodColor::Base base;
        double opacity;
    };
    const Case cases[] = {
        {Role::canvas, WorkPeriodColor::Base::transparent, 0},
        {Role::ink, WorkPeriodColor::Base::text, 1},
        {Role::inset, WorkPeriodColor::Base::text, 0.035},
        {Role::border, WorkPeriodColor::Base::text, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        const WorkPeriodColor color = WorkPeriodStyle::color(c.role);
        EXPECT_EQ(color.base, c.base);
        for (const auto& [dark, text] : {std::pair{false, darkText}, std::pair{true, lightText}}) {
            const ThemeColor resolved = color.resolved(dark, text);
            if (c.base == WorkPeriodColor::Base::transparent) {
                EXPECT_EQ(resolved.alpha, 0);
                continue;
            }
            EXPECT_EQ(resolved.red, text.red);
            EXPECT_EQ(resolved.green, text.green);
            EXPECT_EQ(resolved.blue, text.blue);
            EXPECT_DOUBLE_EQ(resolved.alpha, text.alpha * c.opacity);
        }
    }
}

TEST(PeriodStyleTest, StatusColours) {
    struct Case {
        const char* status;
        Role role;
    };
    const Case cases[] = {
        {"completed", Role::positive}, {"progressing", Role::accent}, {"waiting", Role::waiting},
        {"at_risk", Role::risk},       {"to_resume", Role::secondary}, {"paused", Role::secondary},
        {"shelved", Role::secondary},  {"grouped", Role::secondary},   {"Completed", Role::secondary},
        {"completed ", Role::secondary}, {"", Role::secondary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(WorkPeriodStyle::statusColor(c.status), c.role);
    }
}

}  // namespace
