#pragma once

// Every sheet, dialog and secondary window of the application fits the screen
// it opens on, at any scale: one filter on the application sees each of them
// shown, caps its minimum, maximum and size by the available area of its
// screen less its frame, moves it onto that area, and puts its content in a
// scroll area when the content would not fit otherwise. It fits them again
// when they move to another screen or the area changes (a panel, a new
// scale). The main window places itself; popups, tool windows (the floating
// panel) and tooltips are left alone. Main thread only.

#include <QObject>
#include <QPoint>

class QScreen;
class QWidget;

namespace quenby::app::kit {

class AmbrelSheetFit final : public QObject {
public:
    // Watches the application's windows from now until it is destroyed.
    AmbrelSheetFit();
    ~AmbrelSheetFit() override;
    AmbrelSheetFit(const AmbrelSheetFit&) = delete;
    AmbrelSheetFit& operator=(const AmbrelSheetFit&) = delete;

    // Whether the filter fits `window`: a top-level dialog or window other
    // than the main window.
    static bool fitsWindow(const QWidget* window);
    // Fits `window` to `screen`'s available area now. Limits the window
    // declared itself come back on a screen with room for them.
    static void fit(QWidget* window, const QScreen* screen);
    // The screen `window` is on, or opens on.
    static QScreen* screenOf(const QWidget* window);
    // `wanted`, the top left of `window`'s content, moved so that the window
    // and its frame lie on `screen`'s available area: for sheets that place
    // themselves.
    static QPoint onScreen(const QWidget* window, QPoint wanted, const QScreen* screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // `move`: also onto the area; else only the size limits and the size.
    static void fit(QWidget* window, const QScreen* screen, bool move);
    void followScreens(QWidget* window);
};

}  // namespace quenby::app::kit
