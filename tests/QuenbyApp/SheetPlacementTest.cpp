// Where a sheet or dialog goes on the screen it opens on: capped by the
// screen's available area less its frame, and moved onto it.

#include <gtest/gtest.h>

#include "QuenbyApp/window/SheetPlacement.h"

using namespace quenby::app;

TEST(SheetPlacementTest, ASheetFitsTheScreenItOpensOn) {
    constexpr int unbounded = 16'777'215;  // Qt's largest widget size
    const MainWindowFrame titleBar{0, 32, 0, 0};
    struct Case {
        const char* name;
        MainWindowArea available;
        MainWindowFrame frame;
        MainWindowArea wanted;
        SheetSizeLimits declared;
        SheetPlacement expected;
    } cases[] = {
        // Setup's fixed 820 x 660 on 1440 x 900 at scale 2, hanging from a window at the area's top.
        {"fixed, small screen",
         {0, 0, 720, 450},
         titleBar,
         {-50, 32, 820, 660},
         {820, 660, 820, 660},
         {{720, 418, 720, 418}, {0, 32, 720, 418}}},
        // The same sheet where there is room: nothing changes.
        {"fixed, room",
         {0, 0, 1920, 1050},
         titleBar,
         {550, 150, 820, 660},
         {820, 660, 820, 660},
         {{820, 660, 820, 660}, {550, 150, 820, 660}}},
        // A resizable dialog keeps its size where it fits and its minimum where that fits.
        {"resizable",
         {0, 30, 720, 420},
         titleBar,
         {100, 100, 480, 540},
         {400, 300, unbounded, unbounded},
         {{400, 300, 720, 388}, {100, 62, 480, 388}}},
        // Sticking out on the right and below a second screen: moved onto it, frame and all.
        {"sticking out",
         {1920, 0, 1280, 800},
         {4, 24, 4, 4},
         {2900, 500, 650, 640},
         {650, 640, 650, 640},
         {{650, 640, 650, 640}, {1920 + 1280 - 4 - 650, 800 - 4 - 640, 650, 640}}},
        // Left of and above the area.
        {"before the area",
         {0, 0, 1280, 800},
         titleBar,
         {-300, -40, 400, 300},
         {0, 0, unbounded, unbounded},
         {{0, 0, 1280, 768}, {0, 32, 400, 300}}},
        // No room at all still leaves a window of one point.
        {"none", {0, 0, 0, 0}, titleBar, {10, 10, 400, 300}, {400, 300, 400, 300}, {{1, 1, 1, 1}, {0, 32, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sheetPlacement(c.available, c.frame, c.wanted, c.declared), c.expected);
    }
}
