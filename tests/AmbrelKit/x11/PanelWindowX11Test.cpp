// The panel window on a real X server with a window manager: it never becomes
// the active window, and it sits on every desktop without a taskbar entry.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "AmbrelKit/window/AmbrelPanelController.h"
#include "AmbrelKit/panel/AmbrelX11Desktop.h"
#include "support/MainThreadQueue.h"

// Last: Xlib's macros would clash with the toolkit's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace ambrel {
namespace {

QApplication* x11Application() {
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

}  // namespace
}  // namespace ambrel
