#include "QuenbyPlatform/TimedatedTimeZoneSource.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/PrivateDesktop.h"

namespace quenby::platform {
namespace {

using quenby::testing::eventually;
using quenby::testing::ScopedEnv;
using quenby::testing::Subprocess;

// timedated on a private system bus, as python3-dbusmock's template plays it.
class FakeTimedated {
public:
    FakeTimedated()
        : env_("DBUS_SYSTEM_BUS_ADDRESS", bus_.address()),
          mock_({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "timedated", "--parameters",
                 R"({"Timezone": "Asia/Shanghai"})"}) {
        ready_ = eventually([] { return setTimezone(nullptr); }, 10);
    }
    bool ready() const { return ready_; }

    // As `timedatectl set-timezone` asks it; nullptr only checks the mock answers.
    static bool setTimezone(const char* zone) {
        sd_bus* bus = nullptr;
        if (sd_bus_open_system(&bus) < 0) return false;
        sd_bus_error err = SD_BUS_ERROR_NULL;
        int r = 0;
        if (zone) {
            r = sd_bus_call_method(bus, "org.freedesktop.timedate1", "/org/freedesktop/timedate1",
                                   "org.freedesktop.timedate1", "SetTimezone", &err, nullptr, "sb", zone, 0);
        } else {
            char* value = nullptr;
            r = sd_bus_get_property_string(bus, "org.freedesktop.timedate1", "/org/freedesktop/timedate1",
                                           "org.freedesktop.timedate1", "Timezone", &err, &value);
            free(value);
        }
        sd_bus_error_free(&err);
        sd_bus_flush_close_unref(bus);
        return r >= 0;
    }

private:
    quenby::testing::PrivateBus bus_;
    ScopedEnv env_;
    Subprocess mock_;
    bool ready_ = false;
};

class Zones {
public:
    void add(const std::string& zone) {
        std::lock_guard lock(m_);
        seen_.push_back(zone);
        cv_.notify_all();
    }
    bool waitFor(const std::vector<std::string>& expected) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_ == expected; });
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(m_);
        return seen_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> seen_;
};

TEST(TimedatedTimeZoneSource, ReportsTheZoneAndEveryChange) {
    FakeTimedated timedated;
    ASSERT_TRUE(timedated.ready()) << "the mock timedated did not start";
    Zones zones;
    TimedatedTimeZoneSource source;
    ASSERT_TRUE(source.start([&](const std::string& zone) { zones.add(zone); }));
    ASSERT_TRUE(source.waitUntilListening());
    ASSERT_TRUE(zones.waitFor({"Asia/Shanghai"})) << ::testing::PrintToString(zones.seen());

    ASSERT_TRUE(FakeTimedated::setTimezone("Europe/Berlin"));
    ASSERT_TRUE(zones.waitFor({"Asia/Shanghai", "Europe/Berlin"})) << ::testing::PrintToString(zones.seen());
}

TEST(TimedatedTimeZoneSource, WithoutABusNothingIsReported) {
    const ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    Zones zones;
    TimedatedTimeZoneSource source;
    ASSERT_TRUE(source.start([&](const std::string& zone) { zones.add(zone); }));
    source.waitUntilListening();
    EXPECT_TRUE(zones.seen().empty());
    // Destroying the source ends its thread without waiting for a bus.
}

}  // namespace
}  // namespace quenby::platform
