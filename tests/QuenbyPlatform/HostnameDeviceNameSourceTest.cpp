#include "QuenbyPlatform/HostnameDeviceNameSource.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <optional>
#include <string>

#include "support/PrivateDesktop.h"

namespace quenby::platform {
namespace {

using quenby::testing::eventually;
using quenby::testing::ScopedEnv;
using quenby::testing::Subprocess;

constexpr const char* kName = "org.freedesktop.hostname1";
constexpr const char* kPath = "/org/freedesktop/hostname1";

// A private system bus, with hostnamed played by python3-dbusmock when asked.
class FakeHostnamed {
public:
    explicit FakeHostnamed(bool serve)
        : env_("DBUS_SYSTEM_BUS_ADDRESS", bus_.address()) {
        if (!serve) return;
        mock_.emplace(std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", kName, kPath, kName});
        ready_ = eventually([] { return call("GetAll", nullptr); }, 10);
    }
    bool ready() const { return ready_; }

    // Gives the mock hostnamed its PrettyHostname.
    // Added once, then changed as any property is.
    static bool setPrettyHostname(const char* value) { return call("AddProperty", value) || call("Set", value); }

private:
    // "GetAll" only checks the mock answers; "AddProperty" adds the property, "Set" changes it.
    static bool call(const char* method, const char* pretty) {
        sd_bus* bus = nullptr;
        if (sd_bus_open_system(&bus) < 0) return false;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int r = 0;
        if (pretty) {
            const bool add = std::string(method) == "AddProperty";
            r = sd_bus_call_method(bus, kName, kPath,
                                   add ? "org.freedesktop.DBus.Mock" : "org.freedesktop.DBus.Properties", method,
                                   &error, nullptr, "ssv", kName, "PrettyHostname", "s", pretty);
        } else {
            r = sd_bus_call_method(bus, kName, kPath, "org.freedesktop.DBus.Properties", method, &error, nullptr, "s",
                                   kName);
        }
        sd_bus_error_free(&error);
        sd_bus_flush_close_unref(bus);
        return r >= 0;
    }

    quenby::testing::PrivateBus bus_;
    ScopedEnv env_;
    std::optional<Subprocess> mock_;
    bool ready_ = false;
};

TEST(HostnameDeviceNameSource, ThePrettyNameWinsAndABlankOneFallsBackToTheHostName) {
    FakeHostnamed hostnamed(true);
    ASSERT_TRUE(hostnamed.ready()) << "the mock hostnamed did not start";
    ASSERT_TRUE(HostnameDeviceNameSource::hostName());
    HostnameDeviceNameSource source;
    struct Case {
        const char* pretty;
        std::optional<std::string> expected;  // none: the host name
    };
    for (const Case& c :
         {Case{"张三的 ThinkPad", "张三的 ThinkPad"}, Case{"", std::nullopt}, Case{"  ", std::nullopt}}) {
        SCOPED_TRACE(c.pretty);
        ASSERT_TRUE(FakeHostnamed::setPrettyHostname(c.pretty));
        EXPECT_EQ(source.deviceName(), c.expected ? c.expected : HostnameDeviceNameSource::hostName());
    }
}

TEST(HostnameDeviceNameSource, WithoutHostnamedOrABusTheHostNameIsUsed) {
    {
        FakeHostnamed busOnly(false);
        EXPECT_EQ(HostnameDeviceNameSource::prettyHostname(), std::nullopt);
        EXPECT_EQ(HostnameDeviceNameSource().deviceName(), HostnameDeviceNameSource::hostName());
    }
    const ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_EQ(HostnameDeviceNameSource::prettyHostname(), std::nullopt);
    EXPECT_EQ(HostnameDeviceNameSource().deviceName(), HostnameDeviceNameSource::hostName());
}

}  // namespace
}  // namespace quenby::platform
