#pragma once

// A desktop of the test's own for tests against real services: an X server
// with a window manager, a session bus with the accessibility bus, and a mock
// logind on a private bus standing in for the system bus; plus the small
// helpers that drive them. Header-only: the logind mock needs sd-bus, which
// only the programs that test the desktop layer or the application link.
// Nothing here is thread-safe; use from the test's thread.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/SourcePath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace quenby::testing {

// Polls a condition on real processes every 50 ms for up to `seconds`;
// answers the condition's last value.
template <class F>
bool eventually(F condition, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// The first line `p` writes within `seconds`; empty when none came.
inline std::string firstLine(const Subprocess& p, double seconds) {
    if (!p.waitForOutput("\n", seconds)) return {};
    const auto out = p.output();
    return out.substr(0, out.find('\n'));
}

// A bus of the test's own, for a session bus or a stand-in for the system bus
// (fixtures/dbus/session.conf): it has no service folders, so a name is there
// only when the test runs its owner, and a call never starts one of the
// machine's own services (a file manager, a keyring).
class PrivateBus {
public:
    PrivateBus()
        : bus_({"/usr/bin/dbus-daemon", "--config-file=" + fixture("dbus/session.conf").string(), "--nofork",
                "--print-address=1"}),
          address_(firstLine(bus_, 10)) {}
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the bus did not come up.
    const std::string& address() const { return address_; }

    // dbus-send on this bus, at most 20 s; its exit status, its reply in `out`.
    int send(std::vector<std::string> args, std::string* out = nullptr) const {
        args.insert(args.begin(), {"timeout", "20", "dbus-send", "--bus=" + address_, "--print-reply"});
        return runProgram(args, out);
    }

private:
    Subprocess bus_;
    std::string address_;
};

// Runs xdotool with `args`, at most 20 s so that a window that never shows up
// cannot hang the test; its exit status (124 on timeout).
inline int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", "20", "xdotool"});
    return runProgram(args);
}

// Whether a visible window whose name matches `name` shows up within
// `seconds`: a sanitizer build's first window, on a machine busy with the
// heaviest tests (CTest starts those first), can take longer than 20 s.
inline bool windowAppears(const std::string& name, int seconds = 60) {
    return runProgram({"timeout", std::to_string(seconds), "xdotool", "search", "--sync", "--onlyvisible", "--name",
                       name}) == 0;
}

// The whole file; empty when it cannot be read. (A file of /proc whose
// process ends while it is read fails the read, and the stream throws.)
inline std::string readAll(const std::filesystem::path& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

// For the failure message of a window process that never said it was ready:
// its output, whether it still runs, every thread's stack and the desktop's
// top-level windows.
inline std::string notReadyReport(const Subprocess& p) {
    std::string stacks;
    runProgram({"timeout", "30", "gdb", "-p", std::to_string(p.pid()), "-batch", "-ex", "thread apply all bt 25"},
               &stacks);
    std::string windows;
    runProgram({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name", ".", "getwindowname", "%@"}, &windows);
    std::string manager;
    const int answered =
        runProgram({"timeout", "5", "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST"}, &manager);
    return "output: " + p.output() + "\nrunning: " + (p.running() ? "yes" : "no") + "\nstacks:\n" + stacks +
           "\nvisible windows:\n" + windows + "\nwindow manager (xprop exit " + std::to_string(answered) + "):\n" +
           manager;
}

// Whether the window manager on $DISPLAY has finished starting. Openbox
// announces itself (_NET_SUPPORTING_WM_CHECK) before it takes over the windows
// already there, and a window mapped in between is never mapped; its client
// list comes last.
inline bool windowManagerReady() {
    std::string out;
    runProgram({"timeout", "5", "xprop", "-root", "_NET_CLIENT_LIST"}, &out);
    return out.find("window id") != std::string::npos;
}

// A private bus standing in for the system bus (DBUS_SYSTEM_BUS_ADDRESS points
// at it while this lives), with python3-dbusmock's logind and one active
// session "c1" of this user on seat0 (XDG_SESSION_ID is "c1" meanwhile).
class FakeLogind {
public:
    FakeLogind()
        : env_("DBUS_SYSTEM_BUS_ADDRESS", bus_.address()),
          session_("XDG_SESSION_ID", "c1"),
          mock_({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"}) {
        added_ = eventually(
            [&] {
                return call("org.freedesktop.DBus.Mock", "/org/freedesktop/login1", "AddSession", "ssusb", "c1",
                            "seat0", static_cast<uint32_t>(getuid()), "tester", 1);
            },
            10);
    }
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    // True once the mock answered and session "c1" exists.
    bool ready() const { return added_; }

    // Each changes session "c1" or the manager as logind would; false when the
    // mock refused the call or could not be reached.
    bool setLockedHint(bool locked) {
        return call("org.freedesktop.login1.Session", "/org/freedesktop/login1/session/c1", "SetLockedHint", "b",
                    locked ? 1 : 0);
    }
    bool setActive(bool active) {
        return call("org.freedesktop.DBus.Mock", "/org/freedesktop/login1/session/c1", "UpdateProperties", "sa{sv}",
                    "org.freedesktop.login1.Session", 1, "Active", "b", active ? 1 : 0);
    }
    bool prepareForSleep(bool starting) {
        return call("org.freedesktop.DBus.Mock", "/org/freedesktop/login1", "EmitSignal", "sssav",
                    "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 1, "b", starting ? 1 : 0);
    }

private:
    template <class... Args>
    static bool call(const char* iface, const char* path, const char* method, const char* sig, Args... args) {
        sd_bus* bus = nullptr;
        if (sd_bus_open_system(&bus) < 0) return false;
        sd_bus_error err = SD_BUS_ERROR_NULL;
        int r = sd_bus_call_method(bus, "org.freedesktop.login1", path, iface, method, &err, nullptr, sig, args...);
        sd_bus_error_free(&err);
        sd_bus_flush_close_unref(bus);
        return r >= 0;
    }

    PrivateBus bus_;
    ScopedEnv env_;
    ScopedEnv session_;
    Subprocess mock_;
    bool added_ = false;
};

// The desktop's accessibility switch (org.a11y.Status IsEnabled). It starts off
// here, since the scratch desktop settings leave it off: tests of the layer
// that asks for it leave it so; tests of the running program turn it on, as a
// user would have.
enum class AccessibilitySwitch { leftOff, turnedOn };

// An X server with an EWMH window manager, and a session bus with the
// accessibility bus, all of the test's own: DISPLAY and
// DBUS_SESSION_BUS_ADDRESS point at them while this lives, so the keys a test
// types and the windows it activates do not meet those of tests beside it.
class PrivateDesktop {
public:
    explicit PrivateDesktop(AccessibilitySwitch accessibility = AccessibilitySwitch::leftOff)
        : server_({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}),
          // -displayfd answers once the server accepts connections: slow beside a loaded run.
          displayNumber_(firstLine(server_, 60)),
          display_("DISPLAY", ":" + displayNumber_),
          sessionEnv_("DBUS_SESSION_BUS_ADDRESS", sessionBus_.address()),
          windowManager_(std::make_unique<Subprocess>(std::vector<std::string>{"openbox", "--sm-disable"}, true)),
          accessibilityBus_({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}) {
        ready_ = eventually(
            [] {
                std::string out;
                runProgram({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"},
                           &out);
                return out.find("boolean true") != std::string::npos;
            },
            30);  // the launcher starts a bus of its own: slow beside a loaded test run
        const bool busReady = ready_;
        // Tests map their windows once the window manager is ready. Beside a
        // loaded run an openbox has been seen not to come up within a minute:
        // each later one gets its own chance, replacing one that still runs.
        bool managed = false;
        for (int attempt = 0; ready_ && !displayNumber_.empty() && !managed && attempt < 3; ++attempt) {
            if (attempt > 0) {
                std::vector<std::string> argv{"openbox", "--sm-disable"};
                if (windowManager_->running()) argv.push_back("--replace");
                windowManager_ = std::make_unique<Subprocess>(argv, true);
            }
            managed = eventually(windowManagerReady, 30);
        }
        ready_ = ready_ && managed;
        // Says which part did not come up, for the failing test's output.
        if (displayNumber_.empty())
            std::fprintf(stderr, "PrivateDesktop: Xvfb gave no display number\n");
        else if (!busReady)
            std::fprintf(stderr, "PrivateDesktop: the accessibility bus did not come up on :%s\n",
                         displayNumber_.c_str());
        else if (!managed)
            std::fprintf(stderr, "PrivateDesktop: no window manager on :%s after 3 tries (last %s)\n",
                         displayNumber_.c_str(), windowManager_->running() ? "running" : "exited");
        if (ready_ && accessibility == AccessibilitySwitch::turnedOn)
            ready_ = runProgram({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                 "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                                 "variant:boolean:true"}) == 0;
    }
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // True once the window manager and the accessibility bus are up (and the
    // switch set when asked).
    bool ready() const { return ready_; }
    // The accessibility bus's launcher; the bus itself is its child.
    int accessibilityLauncherPid() const { return accessibilityBus_.pid(); }
    // The X server's process, for tests that take the display away.
    pid_t serverPid() const { return server_.pid(); }

private:
    Subprocess server_;
    std::string displayNumber_;
    ScopedEnv display_;
    PrivateBus sessionBus_;
    ScopedEnv sessionEnv_;
    std::unique_ptr<Subprocess> windowManager_;
    Subprocess accessibilityBus_;
    bool ready_ = false;
};

}  // namespace quenby::testing
