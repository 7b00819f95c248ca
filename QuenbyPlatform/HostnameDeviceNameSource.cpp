#include "QuenbyPlatform/HostnameDeviceNameSource.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace quenby::platform {
namespace {

constexpr const char* kService = "org.freedesktop.hostname1";
constexpr const char* kPath = "/org/freedesktop/hostname1";
constexpr const char* kInterface = "org.freedesktop.hostname1";
constexpr const char* kProperty = "PrettyHostname";
// Sign-in waits for this at most when hostnamed does not answer.
constexpr uint64_t kCallTimeoutMicroseconds = 2'000'000;

// Blank names say nothing: none.
std::optional<std::string> named(std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
    return std::string(text);
}

}  // namespace

std::optional<std::string> HostnameDeviceNameSource::deviceName() {
    if (auto pretty = prettyHostname()) return pretty;
    return hostName();
}

std::optional<std::string> HostnameDeviceNameSource::prettyHostname() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return std::nullopt;
    sd_bus_set_method_call_timeout(bus, kCallTimeoutMicroseconds);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char* value = nullptr;
    const int r = sd_bus_get_property_string(bus, kService, kPath, kInterface, kProperty, &error, &value);
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    if (r < 0 || !value) return std::nullopt;
    std::optional<std::string> name = named(value);
    std::free(value);
    return name;
}

std::optional<std::string> HostnameDeviceNameSource::hostName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return std::nullopt;
    return named(buffer);
}

}  // namespace quenby::platform
