#pragma once

// Where a sheet or dialog goes on the screen it opens on: its minimum, its
// maximum and its size each at most the screen's available area less the
// window's frame, and its frame moved onto that area where it sticks out. A
// small screen (or a large scale) gets a sheet that fits, and its content
// scrolls inside it. Pure.

#include "QuenbyApp/window/MainWindowPlacement.h"

namespace quenby::app {

// The size limits a window declares for itself, in logical points.
struct SheetSizeLimits {
    int minimumWidth = 0;
    int minimumHeight = 0;
    int maximumWidth = 0;
    int maximumHeight = 0;

    friend bool operator==(const SheetSizeLimits&, const SheetSizeLimits&) = default;
};

struct SheetPlacement {
    SheetSizeLimits limits;  // the declared ones, capped by the room
    MainWindowArea content;  // the window's content; its frame lies around it

    friend bool operator==(const SheetPlacement&, const SheetPlacement&) = default;
};

// The window whose content is `wanted` (where it is and the size it asks
// for) within `declared`, on the screen area `available`.
SheetPlacement sheetPlacement(MainWindowArea available, MainWindowFrame frame, MainWindowArea wanted,
                              SheetSizeLimits declared);

}  // namespace quenby::app
