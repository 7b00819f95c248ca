// The panel window on a real X server with a window manager: it never becomes
// the active window, and it sits on every desktop without a taskbar entry.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <unistd.h>

#include "AmbrelKit/window/AmbrelPanelController.h"
#include "AmbrelKit/window/AmbrelPanelGeometry.h"
#include "AmbrelKit/window/AmbrelX11Desktop.h"
#include "AmbrelKit/window/WorkMarkerReceiptPanel.h"
#include "support/MainThreadQueue.h"
#include "support/Subprocess.h"

// Last: Xlib's macros would clash with the toolkit's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace ambrel {
namespace {

QApplication* x11Application() {
    // A scaled run (below) asks for its factor before the application exists.
    if (const char* scale = std::getenv("AMBREL_TEST_SCALE")) qputenv("QT_SCALE_FACTOR", scale);
    static int argc = 1;
    static char name[] = "panel-x11-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return new QApplication(argc, argv);
    }();
    return app;
}

// A connection of the test's own for reading what the server holds.
class ServerView {
public:
    ServerView() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~ServerView() { xcb_disconnect(connection_); }
    uint32_t atom(const std::string& name) {
        auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, name.size(), name.c_str()), nullptr);
        const uint32_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }
    std::vector<uint32_t> property(uint32_t window, const std::string& name) {
        auto cookie = xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
        auto* reply = xcb_get_property_reply(connection_, cookie, nullptr);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            auto* data = static_cast<uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }
    uint32_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }
    uint32_t activeWindow() {
        const auto values = property(root(), "_NET_ACTIVE_WINDOW");
        return values.empty() ? 0 : values[0];
    }

private:
    xcb_connection_t* connection_;
};

// Runs the event loop and the posted tasks until `done` or `seconds` pass.
bool pump(quenby::testing::MainThreadQueue& main, const std::function<bool()>& done, double seconds = 5) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        main.runUntil([] { return false; }, 0.001);  // runs what was posted
        QThread::msleep(10);
    }
    return done();
}

TEST(PanelWindowX11Test, ThePanelNeverBecomesActiveAndSitsOnEveryDesktop) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    x11Application();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    quenby::testing::MainThreadQueue main;
    ServerView server;

    QWidget focused;
    focused.setWindowTitle("main window");
    focused.resize(300, 200);
    focused.show();
    focused.activateWindow();
    const uint32_t focusedId = static_cast<uint32_t>(focused.winId());
    // Other tests share the display and may activate their own windows meanwhile.
    ASSERT_TRUE(pump(main, [&] {
        if (server.activeWindow() == focusedId) return true;
        focused.activateWindow();
        return false;
    }, 10)) << "the window manager activates it";

    AmbrelX11Desktop desktop(main);
    ASSERT_TRUE(pump(main, [&] { return desktop.isComposited().has_value(); }));
    EXPECT_FALSE(*desktop.isComposited());  // Xvfb with openbox: no compositor

    AmbrelPanelWindow panel;
    panel.setComposited(*desktop.isComposited());
    panel.setGeometry(900, 92, 190, 58);
    desktop.prepare(&panel);
    panel.show();
    panel.raise();
    const uint32_t panelId = static_cast<uint32_t>(panel.winId());
    const uint32_t skipTaskbar = server.atom("_NET_WM_STATE_SKIP_TASKBAR");
    const uint32_t skipPager = server.atom("_NET_WM_STATE_SKIP_PAGER");
    // The window manager keeps the states it supports; all desktops is its desktop number.
    EXPECT_TRUE(pump(main, [&] {
        const auto states = server.property(panelId, "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), skipPager) != states.end() &&
               std::find(states.begin(), states.end(), skipTaskbar) != states.end();
    })) << "out of the taskbar and the pager";
    EXPECT_TRUE(pump(main, [&] {
        return server.property(panelId, "_NET_WM_DESKTOP") == std::vector<uint32_t>{0xFFFFFFFF};
    })) << "on every desktop";
    // A click on the panel does not activate it either.
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    XTestFakeMotionEvent(display, -1, 995, 121, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    // Give the window manager time to activate it if it were going to.
    pump(main, [] { return false; }, 1);
    // Whatever the tests beside this one activate, never the panel.
    EXPECT_NE(server.activeWindow(), panelId);
    EXPECT_FALSE(panel.isActiveWindow());
    // Without a compositor the window is cut to its rounded card.
    EXPECT_FALSE(panel.mask().isEmpty());
    EXPECT_FALSE(panel.mask().contains(QPoint(1, 1)));
    EXPECT_TRUE(panel.mask().contains(QPoint(95, 29)));
}

// A plain window that counts the presses it receives.
class PressTarget final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkCyan); }
};

class PanelPressCounter final : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) ++presses;
        return false;
    }
};

void clickAt(int x, int y) {
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

// The transparent shadow margin around the card takes no clicks.
TEST(PanelWindowX11Test, AClickInTheTransparentMarginReachesTheWindowBelow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    x11Application();
    quenby::testing::MainThreadQueue main;
    // Placed by the test, not the window manager, so both windows' places are known.
    PressTarget below;
    below.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    below.setGeometry(300, 300, 500, 300);
    below.show();
    ASSERT_TRUE(pump(main, [&] { return below.isVisible() && below.windowHandle()->isExposed(); }));

    AmbrelPanelWindow panel;
    PanelPressCounter panelPresses;
    panel.installEventFilter(&panelPresses);
    // The composited form: drawn translucent, so only the input shape keeps clicks off the margin.
    panel.setComposited(true);
    // Unmanaged too, so it stacks above the window below as mapped.
    panel.setWindowFlags(panel.windowFlags() | Qt::X11BypassWindowManagerHint);
    panel.setGeometry(400, 380, 190, 58);
    panel.show();
    panel.raise();
    ASSERT_TRUE(pump(main, [&] { return panel.windowHandle()->isExposed(); }));
    pump(main, [] { return false; }, 0.5);
    // The panel's place on the root as the server has it, wherever the window manager put it.
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(display, static_cast<Window>(panel.winId()), DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const QPoint origin(x, y);
    ASSERT_TRUE(QRect(300, 300, 500, 300).contains(QRect(origin, QSize(190, 58)))) << x << "," << y;

    clickAt(origin.x() + 3, origin.y() + 3);  // in the 8-point margin
    EXPECT_TRUE(pump(main, [&] { return below.presses == 1; })) << "the window below takes the click";
    EXPECT_EQ(panelPresses.presses, 0);

    clickAt(origin.x() + 95, origin.y() + 29);  // on the card
    EXPECT_TRUE(pump(main, [&] { return panelPresses.presses == 1; })) << "the card takes its own clicks";
    EXPECT_EQ(below.presses, 1);
}

TEST(PanelWindowX11Test, WithoutACompositorTheMarkerReceiptsCornersAreCutAway) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    x11Application();
    quenby::testing::MainThreadQueue main;
    AmbrelX11Desktop desktop(main);
    ASSERT_TRUE(pump(main, [&] { return desktop.isComposited().has_value(); }));
    ASSERT_FALSE(*desktop.isComposited());
    WorkMarkerReceiptPanel receipt(main, &desktop);
    receipt.show("已标记当前工作", false);
    EXPECT_FALSE(receipt.mask().isEmpty());
    EXPECT_FALSE(receipt.mask().contains(QPoint(1, 1)));
    EXPECT_FALSE(receipt.mask().contains(QPoint(WorkMarkerReceiptPanel::width - 2, WorkMarkerReceiptPanel::height - 2)));
    EXPECT_TRUE(receipt.mask().contains(QPoint(WorkMarkerReceiptPanel::width / 2, WorkMarkerReceiptPanel::height / 2)));
    receipt.hide();
}

// Run only inside the scaled copies started below: the window's region as
// handed to capture matches where the server has the window, in root pixels.
TEST(PanelWindowX11Scaled, TheInteractionRegionIsTheWindowInRootPixels) {
    if (!std::getenv("AMBREL_TEST_SCALE")) GTEST_SKIP() << "started by the scaled-screens test";
    x11Application();
    quenby::testing::MainThreadQueue main;
    ServerView server;
    AmbrelPanelWindow panel;
    panel.setComposited(true);
    panel.setGeometry(300, 200, 190, 58);
    panel.show();
    ASSERT_TRUE(pump(main, [&] { return panel.windowHandle()->isExposed(); }));
    // What the server holds: the window's position on the root and its size.
    // On a loaded machine the window manager may place the window a moment
    // after it is exposed, and Qt learns the place from a later configure
    // event, so both are read again until they have settled.
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    Window child = 0;
    int x = 0, y = 0;
    quenby::ScreenPixelRect region;
    pump(main, [&] {
        region = AmbrelPanelGeometry::screenPixels(QRectF(panel.geometry()), ambrelScreens());
        XTranslateCoordinates(display, static_cast<Window>(panel.winId()), DefaultRootWindow(display), 0, 0, &x, &y,
                              &child);
        return x != 0 && y != 0 && x == static_cast<int>(region.x) && y == static_cast<int>(region.y);
    });
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, static_cast<Window>(panel.winId()), &attributes);
    const double scale = std::atof(std::getenv("AMBREL_TEST_SCALE"));
    EXPECT_NEAR(panel.devicePixelRatioF(), scale, 1e-6);
    EXPECT_EQ(region, (quenby::ScreenPixelRect{static_cast<double>(x), static_cast<double>(y),
                                               static_cast<double>(attributes.width),
                                               static_cast<double>(attributes.height)}));
    // The pointer on the card's centre, as the input pipeline reads it, lies inside.
    XTestFakeMotionEvent(display, -1, x + attributes.width / 2, y + attributes.height / 2, CurrentTime);
    XSync(display, False);
    Window root = 0, under = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &under, &rootX, &rootY, &winX, &winY, &mask);
    EXPECT_TRUE(region.containsGrown({static_cast<double>(rootX), static_cast<double>(rootY)}, 0));
    std::printf("scaled-region-checked\n");
}

TEST(PanelWindowX11Test, TheInteractionRegionMatchesTheWindowAtScales1And1_5And2) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    if (std::getenv("AMBREL_TEST_SCALE")) GTEST_SKIP() << "inside a scaled copy";
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    for (const char* scale : {"1", "1.5", "2"}) {
        SCOPED_TRACE(scale);
        std::string out;
        const int status = quenby::testing::runProgram(
            {"/usr/bin/env", std::string("AMBREL_TEST_SCALE=") + scale, self,
             "--gtest_filter=PanelWindowX11Scaled.*"},
            &out);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("scaled-region-checked"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace ambrel
