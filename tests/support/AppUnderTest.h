#pragma once

// The real program on a private desktop: an X server with a window manager, a
// session bus with the accessibility bus, a mock logind on a private system
// bus, and scratch data, config, cache and runtime folders. Header-only: the
// logind mock needs sd-bus, which only the programs that run the application
// link.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "QuenbyCore/foundation/FileIO.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace quenby::testing {

// Polls a condition on real processes every 100 ms for up to `seconds`;
// answers the condition's last value.
template <class F>
bool eventually(F condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

// The first line `p` writes within `seconds`; empty when none came.
inline std::string firstLine(const Subprocess& p, double seconds) {
    if (!p.waitForOutput("\n", seconds)) return {};
    const auto out = p.output();
    return out.substr(0, out.find('\n'));
}

// Runs xdotool with `args`, at most 20 s; its exit status.
inline int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", "20", "xdotool"});
    return runProgram(args);
}

// The whole file; empty when it cannot be read.
inline std::string readAll(const std::filesystem::path& file) {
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
                runProgram({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"},
                           &out);
                return out.find("boolean true") != std::string::npos;
            },
            10);
        // The desktop's accessibility switch, as a user turns it on; its
        // default follows the (scratch) desktop settings, which leave it off.
        ready_ = ready_ && runProgram({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                       "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                                       "string:IsEnabled", "variant:boolean:true"}) == 0;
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

// Everything the program needs around it: the buses and the desktop above,
// and XDG folders of its own (set in this process's environment, which the
// program inherits). Not thread-safe; one per test.
class AppUnderTest {
public:
    AppUnderTest() {
        createPrivateDirectories(configRoot());
        createPrivateDirectories(dir_ / "runtime");
    }
    AppUnderTest(const AppUnderTest&) = delete;
    AppUnderTest& operator=(const AppUnderTest&) = delete;

    bool logindReady() const { return logind_.ready(); }
    bool desktopReady() const { return desktop_.ready(); }

    const TempDir& dir() const { return dir_; }
    // The program's data root and its preferences folder.
    std::filesystem::path dataRoot() const { return dir_ / "data" / "Quenby"; }
    std::filesystem::path configRoot() const { return dir_ / "config" / "Quenby"; }

    // Replaces the preferences file with `json`.
    void writePreferences(const std::string& json) const {
        writeFileAtomically(configRoot() / "preferences.json", json);
    }

private:
    FakeLogind logind_;
    PrivateDesktop desktop_;
    TempDir dir_;
    ScopedEnv data_{"XDG_DATA_HOME", (dir_ / "data").string()};
    ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    ScopedEnv cache_{"XDG_CACHE_HOME", (dir_ / "cache").string()};
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "runtime").string()};
    ScopedEnv platform_{"QT_QPA_PLATFORM", "xcb"};
    ScopedEnv bridge_{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"};
};

}  // namespace quenby::testing
