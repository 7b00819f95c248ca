#include "QuenbyPlatform/FreedesktopFileManager.h"

#include <systemd/sd-bus.h>

#include <memory>

namespace quenby::platform {

namespace {

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};

// A file manager that does not answer within this time is taken as absent.
constexpr uint64_t kCallTimeoutMicroseconds = 10'000'000;

}  // namespace

bool FreedesktopFileManager::showItem(const std::string& fileUri) {
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) return false;
    std::unique_ptr<sd_bus, BusCloser> bus(raw);
    sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutMicroseconds);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_call_method(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                          "org.freedesktop.FileManager1", "ShowItems", &error, &reply, "ass", 1,
                                          fileUri.c_str(), "");
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return result >= 0;
}

}  // namespace quenby::platform
