#include "QuenbyApp/window/SheetPlacement.h"

#include <algorithm>

namespace quenby::app {

namespace {

// One axis: the limits capped by `room`, the length within them, and the
// start moved so that the frame stays within [areaStart, areaStart + areaLength).
struct Axis {
    int minimum, maximum, length, start;
};

Axis fitAxis(int areaStart, int areaLength, int frameBefore, int frameAfter, int wantedStart, int wantedLength,
             int minimum, int maximum) {
    // Never below one point, even without any room.
    const int room = std::max(1, areaLength - frameBefore - frameAfter);
    Axis out;
    out.minimum = std::min(minimum, room);
    out.maximum = std::max(out.minimum, std::min(maximum, room));
    out.length = std::clamp(wantedLength, out.minimum, out.maximum);
    const int first = areaStart + frameBefore;
    const int last = std::max(first, areaStart + areaLength - frameAfter - out.length);
    out.start = std::clamp(wantedStart, first, last);
    return out;
}

}  // namespace

SheetPlacement sheetPlacement(MainWindowArea available, MainWindowFrame frame, MainWindowArea wanted,
                              SheetSizeLimits declared) {
    const Axis x = fitAxis(available.x, available.width, frame.left, frame.right, wanted.x, wanted.width,
                           declared.minimumWidth, declared.maximumWidth);
    const Axis y = fitAxis(available.y, available.height, frame.top, frame.bottom, wanted.y, wanted.height,
                           declared.minimumHeight, declared.maximumHeight);
    return SheetPlacement{{x.minimum, y.minimum, x.maximum, y.maximum}, {x.start, y.start, x.length, y.length}};
}

}  // namespace quenby::app
