#include "QuenbyPlatform/atspi/AccessibilityBusStatus.h"

#include <glib-unix.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "QuenbyPlatform/atspi/AtspiThread.h"

namespace quenby::platform::atspi {

namespace {

constexpr const char* kBusName = "org.a11y.Bus";
constexpr const char* kBusPath = "/org/a11y/bus";

std::optional<bool> accessibilitySwitch(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int enabled = 0;
    const int r = sd_bus_get_property_trivial(bus, kBusName, kBusPath, "org.a11y.Status", "IsEnabled", &error, 'b',
                                              &enabled);
    sd_bus_error_free(&error);
    if (r < 0) return std::nullopt;
    return enabled != 0;
}

// The accessibility bus's address as the launcher gives it; empty when it
// does not answer.
std::string accessibilityBusAddress(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus, kBusName, kBusPath, "org.a11y.Bus", "GetAddress", &error, &reply, "");
    sd_bus_error_free(&error);
    if (r < 0) return {};
    const char* address = nullptr;
    r = sd_bus_message_read(reply, "s", &address);
    std::string busAddress = r >= 0 && address ? address : "";
    sd_bus_message_unref(reply);
    return busAddress;
}

// Whether the accessibility bus's address is given and a connection to it opens.
bool accessibilityBusReachable(sd_bus* bus) {
    sd_bus* connection = openConnection(accessibilityBusAddress(bus));
    if (!connection) return false;
    sd_bus_close_unref(connection);
    return true;
}

}  // namespace

sd_bus* openConnection(const std::string& address) {
    if (address.empty()) return nullptr;
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0) return nullptr;
    if (sd_bus_set_address(raw, address.c_str()) >= 0 && sd_bus_set_bus_client(raw, 1) >= 0 &&
        sd_bus_start(raw) >= 0)
        return raw;
    sd_bus_close_unref(raw);
    return nullptr;
}

AccessibilityBusStatus::AccessibilityBusStatus()
    : backoff_("accessibility bus", scheduleOnThread, [this] { refresh(); }) {}

void AccessibilityBusStatus::scheduleOnThread(std::chrono::milliseconds wait, std::function<void()> task) {
    struct Pending {
        std::function<void()> task;
    };
    GSource* source = g_timeout_source_new(static_cast<guint>(wait.count()));
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            static_cast<Pending*>(data)->task();
            return G_SOURCE_REMOVE;
        },
        new Pending{std::move(task)}, [](gpointer data) { delete static_cast<Pending*>(data); });
    g_source_attach(source, AtspiThread::shared().context());
    g_source_unref(source);
}

AccessibilityBusStatus& AccessibilityBusStatus::shared() {
    static auto* status = new AccessibilityBusStatus();
    return *status;
}

void AccessibilityBusStatus::startWatching() {
    if (started_) return;
    started_ = true;
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) >= 0) {
        bus_ = raw;
        sd_bus_set_method_call_timeout(bus_, kBusCallTimeoutMicroseconds);
        const bool held = hold(accessibilityBusAddress(bus_));
        switchOn_ = accessibilitySwitch(bus_).value_or(false);
        trusted_.store(held && awaitHeldReady() && switchOn_);
        // Any sender: a match on a well-known name is not resolved locally.
        sd_bus_match_signal(bus_, nullptr, nullptr, kBusPath, "org.freedesktop.DBus.Properties",
                            "PropertiesChanged", onSignal, this);
        sd_bus_match_signal(bus_, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "NameOwnerChanged", onNameOwnerChanged, this);
        g_source_unref(
            attachedSource(g_unix_fd_source_new(sd_bus_get_fd(bus_), G_IO_IN), G_SOURCE_FUNC(onReadable), this));
        process();
    }
}

bool AccessibilityBusStatus::enable() {
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) return trusted();
    std::unique_ptr<sd_bus, SdBusDeleter> bus(raw);
    sd_bus_set_method_call_timeout(raw, kBusCallTimeoutMicroseconds);
    if (!accessibilityBusReachable(raw)) return false;
    if (!accessibilitySwitch(raw).value_or(false)) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_set_property(raw, kBusName, kBusPath, "org.a11y.Status", "IsEnabled", &error, "b", 1);
        sd_bus_error_free(&error);
    }
    trusted_.store(accessibilitySwitch(raw).value_or(false));
    return trusted_.load();
}

gboolean AccessibilityBusStatus::onReadable(gint, GIOCondition, gpointer data) {
    static_cast<AccessibilityBusStatus*>(data)->process();
    return G_SOURCE_CONTINUE;
}

void AccessibilityBusStatus::process() {
    if (!bus_) return;
    while (sd_bus_process(bus_, nullptr) > 0) {
    }
    armTimeout();
}

void AccessibilityBusStatus::armTimeout() {
    removeSource(timeout_);
    uint64_t until = 0;  // CLOCK_MONOTONIC microseconds, like GLib's
    if (sd_bus_get_timeout(bus_, &until) < 0 || until == UINT64_MAX) return;
    const auto now = static_cast<uint64_t>(g_get_monotonic_time());
    timeout_ = attachedSource(g_timeout_source_new(static_cast<guint>(until > now ? (until - now + 999) / 1000 : 0)),
                              G_SOURCE_FUNC(onTimeout), this);
}

gboolean AccessibilityBusStatus::onTimeout(gpointer data) {
    auto* self = static_cast<AccessibilityBusStatus*>(data);
    g_source_unref(std::exchange(self->timeout_, nullptr));  // being dispatched, so still alive
    self->process();
    return G_SOURCE_REMOVE;
}

bool AccessibilityBusStatus::hold(const std::string& address) {
    if (held_ && heldAddress_ == address && sd_bus_is_open(held_) > 0) return true;
    release();
    held_ = openConnection(address);
    if (!held_) return false;
    heldAddress_ = address;
    heldReady_ = false;
    heldWatch_ = attachedSource(
        g_unix_fd_source_new(sd_bus_get_fd(held_), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR)),
        G_SOURCE_FUNC(onHeldReadable), this);
    return true;
}

void AccessibilityBusStatus::release() {
    removeSource(heldWatch_);
    if (held_) sd_bus_close_unref(held_);
    held_ = nullptr;
    heldAddress_.clear();
    heldReady_ = false;
}

bool AccessibilityBusStatus::awaitHeldReady() {
    const uint64_t until = static_cast<uint64_t>(g_get_monotonic_time()) + kBusCallTimeoutMicroseconds;
    while (held_ && sd_bus_is_open(held_) > 0 && sd_bus_is_ready(held_) <= 0) {
        const auto now = static_cast<uint64_t>(g_get_monotonic_time());
        if (now >= until) break;
        if (sd_bus_process(held_, nullptr) > 0) continue;
        if (sd_bus_wait(held_, until - now) < 0) break;
    }
    if (held_ && sd_bus_is_ready(held_) > 0) {
        heldReady_ = true;
        backoff_.succeeded();
        return true;
    }
    if (held_ && sd_bus_is_open(held_) <= 0) heldEnded();
    return false;
}

void AccessibilityBusStatus::heldBecameReady() {
    heldReady_ = true;
    backoff_.succeeded();
    // The switch may have answered before the handshake was done.
    if (!refreshing_) trusted_.store(switchOn_);
}

void AccessibilityBusStatus::heldEnded() {
    const bool wasReady = heldReady_;
    release();
    trusted_.store(false);
    // A bus that served us and stopped is asked again at once; one that drops
    // connections before their handshake is not, or this would spin.
    if (wasReady)
        refresh();
    else
        backoff_.failed("the connection ended before its handshake completed");
}

gboolean AccessibilityBusStatus::onHeldReadable(gint, GIOCondition condition, gpointer data) {
    auto* self = static_cast<AccessibilityBusStatus*>(data);
    int r = 0;
    while ((r = self->held_ ? sd_bus_process(self->held_, nullptr) : -ENOTCONN) > 0) {
    }
    // A hang-up that left nothing to read would wake this again at once.
    if (r < 0 || sd_bus_is_open(self->held_) <= 0 || (condition & (G_IO_HUP | G_IO_ERR))) {
        self->heldEnded();
        return G_SOURCE_REMOVE;
    }
    if (!self->heldReady_ && sd_bus_is_ready(self->held_) > 0) self->heldBecameReady();
    return G_SOURCE_CONTINUE;
}

void AccessibilityBusStatus::refresh() {
    if (!bus_) {
        trusted_.store(false);
        return;
    }
    process();  // runs out calls whose time is up
    // The one under way may have read the bus before this change (a
    // stopping bus still accepts a connection): ask again when it ends.
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    refreshAgain_ = false;
    if (sd_bus_call_method_async(bus_, nullptr, kBusName, kBusPath, "org.a11y.Bus", "GetAddress", onAddress, this,
                                 "") < 0)
        finish(false);
    armTimeout();
}

void AccessibilityBusStatus::finish(bool trusted) {
    trusted_.store(trusted);
    refreshing_ = false;
    if (std::exchange(refreshAgain_, false)) refresh();
}

int AccessibilityBusStatus::onSignal(sd_bus_message*, void* data, sd_bus_error*) {
    static_cast<AccessibilityBusStatus*>(data)->refresh();
    return 0;
}

int AccessibilityBusStatus::onNameOwnerChanged(sd_bus_message* message, void* data, sd_bus_error*) {
    const char* name = nullptr;
    if (sd_bus_message_read(message, "s", &name) >= 0 && name && std::string_view(name) == kBusName)
        static_cast<AccessibilityBusStatus*>(data)->refresh();
    return 0;
}

int AccessibilityBusStatus::onAddress(sd_bus_message* reply, void* data, sd_bus_error*) {
    auto* self = static_cast<AccessibilityBusStatus*>(data);
    const char* address = nullptr;
    if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "s", &address) < 0 ||
        !address || !self->hold(address)) {
        self->finish(false);
        return 0;
    }
    if (sd_bus_call_method_async(self->bus_, nullptr, kBusName, kBusPath, "org.freedesktop.DBus.Properties", "Get",
                                 onSwitch, self, "ss", "org.a11y.Status", "IsEnabled") < 0)
        self->finish(false);
    return 0;
}

int AccessibilityBusStatus::onSwitch(sd_bus_message* reply, void* data, sd_bus_error*) {
    auto* self = static_cast<AccessibilityBusStatus*>(data);
    int enabled = 0;
    const bool ok = !sd_bus_message_is_method_error(reply, nullptr) &&
                    sd_bus_message_read(reply, "v", "b", &enabled) >= 0;
    self->switchOn_ = ok && enabled != 0;
    self->finish(self->switchOn_ && self->heldReady_);
    return 0;
}

}  // namespace quenby::platform::atspi
