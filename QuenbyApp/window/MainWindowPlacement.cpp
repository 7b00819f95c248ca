#include "QuenbyApp/window/MainWindowPlacement.h"

#include <algorithm>

namespace quenby::app {

MainWindowPlacement mainWindowPlacement(MainWindowArea available, MainWindowFrame frame, int width, int height,
                                        int minimumWidth, int minimumHeight) {
    // Room for the content once the frame is drawn around it; never below one point.
    const int roomWidth = std::max(1, available.width - frame.left - frame.right);
    const int roomHeight = std::max(1, available.height - frame.top - frame.bottom);
    MainWindowPlacement out;
    out.minimumWidth = std::min(minimumWidth, roomWidth);
    out.minimumHeight = std::min(minimumHeight, roomHeight);
    out.content.width = std::min(std::max(width, out.minimumWidth), roomWidth);
    out.content.height = std::min(std::max(height, out.minimumHeight), roomHeight);
    // Centred with its frame; the frame's top-left never leaves the area.
    const int outerWidth = out.content.width + frame.left + frame.right;
    const int outerHeight = out.content.height + frame.top + frame.bottom;
    out.content.x = available.x + std::max(0, (available.width - outerWidth) / 2) + frame.left;
    out.content.y = available.y + std::max(0, (available.height - outerHeight) / 2) + frame.top;
    return out;
}

}  // namespace quenby::app
