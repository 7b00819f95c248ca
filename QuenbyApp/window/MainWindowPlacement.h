#pragma once

// Where the main window opens on a screen: its size and its minimum, each at
// most the screen's available area less the window's frame, and its frame
// centred there with the title bar on screen. A small screen (or a large
// scale) gets a window that fits, and the page scrolls inside it. Pure.

namespace quenby::app {

// A rectangle in the screen's logical points.
struct MainWindowArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const MainWindowArea&, const MainWindowArea&) = default;
};

// The window manager's frame around the window's content, in logical points.
struct MainWindowFrame {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct MainWindowPlacement {
    int minimumWidth = 0;
    int minimumHeight = 0;
    MainWindowArea content;  // the window's content; its frame lies around it

    friend bool operator==(const MainWindowPlacement&, const MainWindowPlacement&) = default;
};

// The window of `width` x `height` (at least `minimumWidth` x
// `minimumHeight`) on the screen area `available`.
MainWindowPlacement mainWindowPlacement(MainWindowArea available, MainWindowFrame frame, int width, int height,
                                        int minimumWidth, int minimumHeight);

}  // namespace quenby::app
