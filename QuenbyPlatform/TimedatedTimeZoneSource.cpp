#include "QuenbyPlatform/TimedatedTimeZoneSource.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/foundation/WakeFd.h"
#include "QuenbyPlatform/SdBusWait.h"

namespace quenby::platform {
namespace {

constexpr const char* kService = "org.freedesktop.timedate1";
constexpr const char* kPath = "/org/freedesktop/timedate1";
constexpr const char* kInterface = "org.freedesktop.timedate1";
constexpr const char* kProperty = "Timezone";

const Logger& zoneLog() {
    static const Logger log("time-zone");
    return log;
}

std::optional<std::string> readTimezone(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char* value = nullptr;
    const int r = sd_bus_get_property_string(bus, kService, kPath, kInterface, kProperty, &error, &value);
    sd_bus_error_free(&error);
    if (r < 0 || !value) return std::nullopt;
    std::string zone(value);
    std::free(value);
    return zone;
}

// What one PropertiesChanged of timedated's interface says of the zone.
struct ZoneChange {
    std::optional<std::string> zone;  // the new value, when the signal carries it
    bool invalidated = false;         // named as changed without its value
};

std::optional<ZoneChange> parseChange(sd_bus_message* m) {
    const char* iface = nullptr;
    if (sd_bus_message_read(m, "s", &iface) < 0 || !iface || std::string(iface) != kInterface) return std::nullopt;
    ZoneChange change;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return std::nullopt;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* name = nullptr;
        if (sd_bus_message_read(m, "s", &name) < 0 || !name) return std::nullopt;
        if (std::string(name) == kProperty) {
            const char* value = nullptr;
            if (sd_bus_message_read(m, "v", "s", &value) < 0) return std::nullopt;
            if (value) change.zone = value;
        } else if (sd_bus_message_skip(m, "v") < 0) {
            return std::nullopt;
        }
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    if (sd_bus_message_enter_container(m, 'a', "s") >= 0) {
        const char* name = nullptr;
        while (sd_bus_message_read(m, "s", &name) > 0)
            if (name && std::string(name) == kProperty) change.invalidated = true;
        sd_bus_message_exit_container(m);
    }
    return change;
}

struct BusHandle {
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    ~BusHandle() {
        if (slot) sd_bus_slot_unref(slot);
        if (bus) sd_bus_flush_close_unref(bus);
    }
};

}  // namespace

TimedatedTimeZoneSource::~TimedatedTimeZoneSource() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

bool TimedatedTimeZoneSource::start(Listener listener) {
    if (thread_.joinable()) return false;
    listener_ = std::move(listener);
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    return true;
}

bool TimedatedTimeZoneSource::waitUntilListening() const {
    std::unique_lock lock(mutex_);
    readyChanged_.wait(lock, [this] { return ready_; });
    return listening_;
}

void TimedatedTimeZoneSource::finishSetup(bool listening) {
    std::lock_guard lock(mutex_);
    ready_ = true;
    listening_ = listening;
    readyChanged_.notify_all();
}

void TimedatedTimeZoneSource::report(const std::string& zone) {
    if (!zone.empty() && listener_) listener_(zone);
}

void TimedatedTimeZoneSource::run(std::stop_token stop) {
    const WakeFd wake(stop);
    BusHandle handle;
    if (sd_bus_open_system(&handle.bus) < 0) {
        zoneLog().notice("No system bus; time zone changes are not followed");
        finishSetup(false);
        return;
    }
    std::vector<ZoneChange> pending;
    auto onChange = [](sd_bus_message* m, void* userdata, sd_bus_error*) -> int {
        if (auto change = parseChange(m)) static_cast<std::vector<ZoneChange>*>(userdata)->push_back(*change);
        return 0;
    };
    if (sd_bus_match_signal(handle.bus, &handle.slot, kService, kPath, "org.freedesktop.DBus.Properties",
                            "PropertiesChanged", onChange, &pending) < 0) {
        zoneLog().notice("Cannot listen to timedated; time zone changes are not followed");
        finishSetup(false);
        return;
    }
    // A change between the program's start and this subscription is not lost.
    const std::optional<std::string> initial = readTimezone(handle.bus);
    finishSetup(true);
    if (initial) report(*initial);

    while (!stop.stop_requested()) {
        const int r = sd_bus_process(handle.bus, nullptr);
        if (r < 0) {
            zoneLog().error("Lost the system bus; time zone changes are no longer followed");
            return;
        }
        if (!pending.empty()) {
            const std::vector<ZoneChange> changes = std::exchange(pending, {});
            for (const ZoneChange& change : changes) {
                if (change.zone) {
                    report(*change.zone);
                } else if (change.invalidated) {
                    if (const auto zone = readTimezone(handle.bus)) report(*zone);
                }
            }
            continue;
        }
        if (r > 0) continue;
        waitForBus(handle.bus, wake.fd());
    }
}

}  // namespace quenby::platform
