// The real program on a private desktop: an X server with a window manager, a
// session bus with the accessibility bus, a mock logind on a private system
// bus, and scratch data, config and runtime folders. A window switch must land
// in the segment files, and a SIGTERM must close the segment on the way out.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

#include "QuenbyCore/foundation/FileIO.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

using quenby::testing::ScopedEnv;
using quenby::testing::Subprocess;
namespace fs = std::filesystem;

namespace {

// Polls a condition on real processes for up to `seconds`.
template <class F>
bool eventually(F condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

std::string firstLine(const Subprocess& p, double seconds) {
    if (!p.waitForOutput("\n", seconds)) return {};
    const auto out = p.output();
    return out.substr(0, out.find('\n'));
}

int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", "20", "xdotool"});
    return quenby::testing::runProgram(args);
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A private bus standing in for the system bus, with python3-dbusmock's logind
// and one session "c1" of this user.
class FakeLogind {
public:
    FakeLogind()
        : bus_({"dbus-daemon", "--session", "--nofork", "--print-address=1"}),
          env_("DBUS_SYSTEM_BUS_ADDRESS", firstLine(bus_, 10)),
          session_("XDG_SESSION_ID", "c1"),
          mock_({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"}) {
        added_ = eventually([&] { return addSession(); }, 10);
    }
    bool ready() const { return added_; }

private:
    bool addSession() {
        sd_bus* bus = nullptr;
        if (sd_bus_open_system(&bus) < 0) return false;
        sd_bus_error err = SD_BUS_ERROR_NULL;
        int r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                   "org.freedesktop.DBus.Mock", "AddSession", &err, nullptr, "ssusb", "c1", "seat0",
                                   static_cast<uint32_t>(getuid()), "tester", 1);
        sd_bus_error_free(&err);
        sd_bus_flush_close_unref(bus);
        return r >= 0;
    }

    Subprocess bus_;
    ScopedEnv env_;
    ScopedEnv session_;
    Subprocess mock_;
    bool added_ = false;
};

// An X server with an EWMH window manager, and a session bus with the
// accessibility bus, all of the test's own.
class PrivateDesktop {
public:
    PrivateDesktop()
        : server_({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}),
          display_("DISPLAY", ":" + firstLine(server_, 20)),
          sessionBus_({"dbus-daemon", "--session", "--nofork", "--print-address=1"}),
          sessionEnv_("DBUS_SESSION_BUS_ADDRESS", firstLine(sessionBus_, 10)),
          windowManager_({"openbox", "--sm-disable"}),
          accessibilityBus_({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}) {
        ready_ = eventually(
            [] {
                std::string out;
                quenby::testing::runProgram({"dbus-send", "--session", "--print-reply",
                                             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"},
                                            &out);
                return out.find("boolean true") != std::string::npos;
            },
            10);
    }
    bool ready() const { return ready_; }

private:
    Subprocess server_;
    ScopedEnv display_;
    Subprocess sessionBus_;
    ScopedEnv sessionEnv_;
    Subprocess windowManager_;
    Subprocess accessibilityBus_;
    bool ready_ = false;
};

class AppCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(logind_.ready()) << "the mock logind did not start";
        ASSERT_TRUE(desktop_.ready()) << "the desktop or the accessibility bus did not start";
        quenby::createPrivateDirectories(dir_ / "config" / "Quenby");
        quenby::createPrivateDirectories(dir_ / "runtime");
        // The runtime switch is on, as after the user's first choice.
        quenby::writeFileAtomically(dir_ / "config" / "Quenby" / "preferences.json",
                                    std::string(R"({"ambrel.runtimeEnabled":true})"));
    }

    fs::path root() const { return dir_ / "data" / "Quenby" / "event-stream"; }

    // Every file under the segment root named `name`, concatenated.
    std::string filesNamed(const std::string& name) const {
        std::string all;
        std::error_code ec;
        if (!fs::exists(root(), ec)) return all;
        for (const auto& entry : fs::recursive_directory_iterator(root(), ec))
            if (entry.is_regular_file() && entry.path().filename() == name) all += readAll(entry.path()) + "\n";
        return all;
    }

    FakeLogind logind_;
    PrivateDesktop desktop_;
    quenby::testing::TempDir dir_;
    ScopedEnv data_{"XDG_DATA_HOME", (dir_ / "data").string()};
    ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    ScopedEnv cache_{"XDG_CACHE_HOME", (dir_ / "cache").string()};
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "runtime").string()};
    ScopedEnv platform_{"QT_QPA_PLATFORM", "xcb"};
    ScopedEnv bridge_{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"};
};

}  // namespace

TEST_F(AppCaptureTest, WindowSwitchLandsInTheSegmentAndSigtermClosesIt) {
    Subprocess app({AMBREL_EXECUTABLE}, true);
    ASSERT_EQ(xdotool({"search", "--sync", "--name", "^Ambrel$"}), 0) << "the main window never appeared";

    const std::string title = "Ambrel capture probe " + std::to_string(getpid());
    Subprocess other({"xmessage", "-title", title, "-name", "ambrelprobe", title});
    ASSERT_EQ(xdotool({"search", "--sync", "--name", "^" + title + "$", "windowactivate", "--sync"}), 0);

    // Switch back and forth until the probe's activation shows up: capture
    // starts asynchronously after launch, so the first switch may come before it.
    // xmessage has no accessibility and no _NET_WM_PID: it is known by its WM_CLASS.
    const std::string probeIdentifier = "\"bundleIdentifier\":\"xmessage\"";
    const auto probeActivated = [&] {
        std::istringstream lines(filesNamed("events.jsonl"));
        for (std::string line; std::getline(lines, line);)
            if (line.find("\"application.activated\"") != std::string::npos &&
                line.find(probeIdentifier) != std::string::npos)
                return true;
        return false;
    };
    const bool recorded = eventually(
        [&] {
            if (probeActivated()) return true;
            xdotool({"search", "--name", "^Ambrel$", "windowactivate"});
            xdotool({"search", "--name", "^" + title + "$", "windowactivate"});
            return false;
        },
        60);
    ASSERT_TRUE(recorded) << "no application.activated line for the probe under " << root() << ":\n"
                          << filesNamed("events.jsonl") << "\nambrel said:\n"
                          << app.output();
    EXPECT_TRUE(app.running());

    // SIGTERM takes the quit path: pending writes flushed, the segment closed.
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_TRUE(eventually([&] { return !app.running(); }, 30)) << "ambrel did not exit after SIGTERM";
    const std::string metadata = filesNamed("metadata.json");
    EXPECT_FALSE(metadata.empty()) << "no segment metadata written at quit";
}
