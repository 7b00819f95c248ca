#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

#include "QuenbyPlatform/LinuxDesktopSession.h"
#include "QuenbyPlatform/LogindSessionMonitor.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

using namespace quenby;
using quenby::platform::LogindSessionMonitor;

namespace {

// A private bus standing in for the system bus, with python3-dbusmock's logind.
class FakeLogind {
public:
    FakeLogind()
        : bus_({"dbus-daemon", "--session", "--nofork", "--print-address=1"}),
          address_(waitAddress()),
          env_("DBUS_SYSTEM_BUS_ADDRESS", address_),
          mock_({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"}) {
        for (int i = 0; i < 200 && !call("org.freedesktop.DBus.Mock", "/org/freedesktop/login1", "AddSession",
                                         "ssusb", "c1", "seat0", static_cast<uint32_t>(getuid()), "tester", 1);
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    template <class... Args>
    bool call(const char* iface, const char* path, const char* method, const char* sig, Args... args) {
        sd_bus* bus = nullptr;
        if (sd_bus_open_system(&bus) < 0) return false;
        sd_bus_error err = SD_BUS_ERROR_NULL;
        int r = sd_bus_call_method(bus, "org.freedesktop.login1", path, iface, method, &err, nullptr, sig, args...);
        sd_bus_error_free(&err);
        sd_bus_flush_close_unref(bus);
        return r >= 0;
    }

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
    std::string waitAddress() {
        EXPECT_TRUE(bus_.waitForOutput("\n", 10)) << "dbus-daemon did not start";
        std::string out = bus_.output();
        return out.substr(0, out.find('\n'));
    }
    quenby::testing::Subprocess bus_;
    std::string address_;
    quenby::testing::ScopedEnv env_;
    quenby::testing::Subprocess mock_;
};

class Changes {
public:
    void add(DesktopSessionChange c) {
        std::lock_guard lock(m_);
        seen_.push_back(c);
        cv_.notify_all();
    }
    bool waitFor(std::vector<DesktopSessionChange> expected) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_ == expected; });
    }
    std::vector<DesktopSessionChange> seen() {
        std::lock_guard lock(m_);
        return seen_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<DesktopSessionChange> seen_;
};

}  // namespace

TEST(LogindSessionMonitor, ReportsLockActivityAndSleepFromTheBus) {
    FakeLogind logind;
    Changes changes;
    LogindSessionMonitor monitor([&](DesktopSessionChange c) { changes.add(c); }, "c1");
    monitor.waitUntilReady();
    ASSERT_TRUE(monitor.hasSession()) << monitor.reason();
    EXPECT_EQ(monitor.state(), (LoginSessionState{true, true}));
    EXPECT_FALSE(monitor.isLocked());

    ASSERT_TRUE(logind.setLockedHint(true));
    ASSERT_TRUE(changes.waitFor({DesktopSessionChange::screenLocked}));
    EXPECT_TRUE(monitor.isLocked());
    ASSERT_TRUE(logind.setLockedHint(true));  // no change, no report
    ASSERT_TRUE(logind.setLockedHint(false));
    ASSERT_TRUE(changes.waitFor({DesktopSessionChange::screenLocked, DesktopSessionChange::screenUnlocked}));

    ASSERT_TRUE(logind.prepareForSleep(true));
    ASSERT_TRUE(logind.prepareForSleep(false));
    ASSERT_TRUE(logind.setActive(false));
    ASSERT_TRUE(changes.waitFor({DesktopSessionChange::screenLocked, DesktopSessionChange::screenUnlocked,
                                 DesktopSessionChange::willSleep, DesktopSessionChange::didWake,
                                 DesktopSessionChange::sessionDidResignActive}));
    EXPECT_EQ(monitor.state().onConsole, false);
}

TEST(LogindSessionMonitor, WithoutASessionNothingBlocks) {
    FakeLogind logind;
    LogindSessionMonitor monitor([](DesktopSessionChange) {}, "no-such-session");
    monitor.waitUntilReady();
    EXPECT_FALSE(monitor.hasSession());
    EXPECT_NE(monitor.reason(), "");

    platform::LinuxDesktopSession session(nullptr, "no-such-session");
    EXPECT_EQ(session.loginSession(), (LoginSessionState{true, true})) << "a container without logind is not blocked";
    EXPECT_EQ(session.onlineDisplays(), std::nullopt) << "no X server, no displays";
}
