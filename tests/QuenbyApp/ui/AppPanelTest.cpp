// The real program on a private desktop shows its floating panel: the capsule
// appears some time after the main window, a click on it opens the work list,
// and the panel never takes the focus from the window the user works in.
// Screenshots of both states are written for people to look at.

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "OffscreenApplication.h"
#include "support/AppUnderTest.h"
#include "support/PrivateDesktop.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
// X11 last: its macros would rename names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace quenby::testing;

namespace {

struct WindowBox {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// xdotool's answer, trimmed; empty when it failed.
std::string xdotoolOutput(std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", "10", "xdotool"});
    std::string out;
    if (runProgram(args, &out) != 0) return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::vector<unsigned long> visibleWindowsOf(pid_t pid) {
    std::istringstream lines(xdotoolOutput({"search", "--onlyvisible", "--pid", std::to_string(pid)}));
    std::vector<unsigned long> ids;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(std::stoul(line));
    return ids;
}

std::optional<WindowBox> boxOf(unsigned long id) {
    std::istringstream shell(xdotoolOutput({"getwindowgeometry", "--shell", std::to_string(id)}));
    WindowBox box{.id = id};
    int seen = 0;
    for (std::string line; std::getline(shell, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") box.x = value, ++seen;
        if (key == "Y") box.y = value, ++seen;
        if (key == "WIDTH") box.width = value, ++seen;
        if (key == "HEIGHT") box.height = value, ++seen;
    }
    if (seen != 4) return std::nullopt;
    return box;
}

// The screen's pixels under `box`, read from the X server.
QImage grab(const WindowBox& box) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    XImage* image = XGetImage(display, DefaultRootWindow(display), box.x, box.y, static_cast<unsigned>(box.width),
                              static_cast<unsigned>(box.height), AllPlanes, ZPixmap);
    QImage out;
    if (image && image->bits_per_pixel == 32) {
        out = QImage(box.width, box.height, QImage::Format_RGB32);
        for (int y = 0; y < box.height; ++y)
            for (int x = 0; x < box.width; ++x)
                out.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xff000000u);
    }
    if (image) XDestroyImage(image);
    XCloseDisplay(display);
    return out;
}

unsigned long activeWindow() {
    const std::string out = xdotoolOutput({"getactivewindow"});
    return out.empty() ? 0 : std::stoul(out);
}

}  // namespace

TEST(AppPanelTest, TheCapsuleOpensTheWorkListAndNeverTakesTheFocus) {
    AppUnderTest session;
    ASSERT_TRUE(session.logindReady()) << "the mock logind did not start";
    ASSERT_TRUE(session.desktopReady()) << "the desktop or the accessibility bus did not start";
    session.writePreferences(R"({"ambrel.runtimeEnabled":true})");

    Subprocess app(session.command({AMBREL_EXECUTABLE}), true);
    ASSERT_TRUE(windowAppears("^Ambrel$")) << "the main window never appeared";
    const std::string mainId = xdotoolOutput({"search", "--onlyvisible", "--name", "^Ambrel$"});
    ASSERT_FALSE(mainId.empty());
    const unsigned long mainWindow = std::stoul(mainId.substr(0, mainId.find('\n')));

    // The panel is the program's other visible window.
    std::optional<WindowBox> capsule;
    ASSERT_TRUE(eventually(
        [&] {
            for (unsigned long id : visibleWindowsOf(app.pid()))
                if (id != mainWindow) capsule = boxOf(id);
            return capsule.has_value() && capsule->width > 0;
        },
        30))
        << "no panel window appeared; ambrel said:\n"
        << app.output();
    // Let the capsule settle, then look at it.
    ASSERT_TRUE(eventually([&] { return activeWindow() == mainWindow; }, 10) ||
                xdotool({"windowactivate", "--sync", std::to_string(mainWindow)}) == 0);
    EXPECT_NE(activeWindow(), capsule->id);

    TempDir renders;
    const QImage capsuleShot = grab(*capsule);
    ASSERT_FALSE(capsuleShot.isNull());
    saveRender(capsuleShot, "app-panel-capsule.png", renders);

    // A click on the capsule opens the work list: the panel grows.
    const int cx = capsule->x + capsule->width / 2;
    const int cy = capsule->y + capsule->height / 2;
    ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(cx), std::to_string(cy), "click", "1"}), 0);
    std::optional<WindowBox> radar;
    ASSERT_TRUE(eventually(
        [&] {
            radar = boxOf(capsule->id);
            return radar && radar->height > capsule->height + 100;
        },
        15))
        << "the work list did not open; ambrel said:\n"
        << app.output();
    // Past the open motion.
    eventually([&] {
        const auto now = boxOf(capsule->id);
        const bool still = now && radar && now->height == radar->height && now->width == radar->width;
        radar = now;
        return still;
    }, 5);
    EXPECT_NE(activeWindow(), capsule->id) << "the panel took the focus";
    saveRender(grab(*radar), "app-panel-radar.png", renders);
    EXPECT_TRUE(app.running());
}
