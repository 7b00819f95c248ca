#include "QuenbyPlatform/atspi/PropertyChangeCounter.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <glib-unix.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-id128.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "QuenbyPlatform/atspi/AccessibilityBusStatus.h"
#include "QuenbyPlatform/atspi/AtspiReads.h"
#include "QuenbyPlatform/atspi/AtspiThread.h"
#include "QuenbyPlatform/atspi/AtspiThreadState.h"

namespace quenby::platform::atspi {

namespace {

constexpr const char* kPropertyChanges =
    "type='signal',interface='org.a11y.atspi.Event.Object',member='PropertyChange'";
constexpr const char* kStateChanges = "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged'";
// A burst of changes wakes the thread once per this much (on GLib's
// whole-second ticks, with the thread's other such timers).
constexpr guint kCountingPauseSeconds = 1;

std::string propertyChangeRule(const std::string& restriction) {
    return std::string(kPropertyChanges) + "," + restriction;
}

// Bus names and object paths as the bus allows them: nothing that could
// close a quoted value in a match rule.
bool plainBusToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '.' || c == '/' || c == ':' || c == '-';
    });
}

class PropertyChangeCounter {
public:
    static PropertyChangeCounter& shared() {
        static auto* counter = new PropertyChangeCounter();
        return *counter;
    }

    // Takes libatspi's property-change subscriptions over; on the AT-SPI
    // thread, once listening. Anything short of the whole leaves them as
    // they are.
    void start() {
        if (std::exchange(started_, true)) return;
        DBusConnection* atspiBus = atspi_get_a11y_bus();
        if (!atspiBus) return;
        const char* forced = g_getenv("AT_SPI_BUS_ADDRESS");  // libatspi's own first choice
        std::unique_ptr<sd_bus, SdBusDeleter> bus(
            openConnection(forced && *forced ? forced : AccessibilityBusStatus::shared().address()));
        if (!bus) return;
        sd_bus_set_method_call_timeout(bus.get(), kBusCallTimeoutMicroseconds);
        // Counting starts before libatspi stops receiving: no change falls between.
        if (sd_bus_add_match(bus.get(), nullptr, kPropertyChanges, onChange, this) < 0) return;
        // Counts of another bus would be of another desktop.
        sd_id128_t id;
        char idText[SD_ID128_STRING_MAX];
        char* server = dbus_connection_get_server_id(atspiBus);
        const bool sameBus = server && sd_bus_get_bus_id(bus.get(), &id) >= 0 &&
                             std::string_view(server) == sd_id128_to_string(id, idText);
        dbus_free(server);
        if (!sameBus) return;
        auto addRule = [atspiBus](const std::string& rule) {
            DBusError error;
            dbus_error_init(&error);
            dbus_bus_add_match(atspiBus, rule.c_str(), &error);
            const bool added = !dbus_error_is_set(&error);
            dbus_error_free(&error);
            return added;
        };
        // The rules added are libatspi's own kinds: harmless twice.
        for (const char* kept : {"accessible-name", "accessible-description", "accessible-parent", "accessible-role"})
            if (!addRule(propertyChangeRule(std::string("arg0='") + kept + "'"))) return;
        // Libatspi's cache follows the states read here; the others no longer
        // reach this process at all.
        bool statesFollowed = true;
        for (const char* kept : kFollowedStates)
            statesFollowed = addRule(std::string(kStateChanges) + ",arg0='" + kept + "'") && statesFollowed;
        for (const auto& rule : {std::string(kPropertyChanges), propertyChangeRule("arg0='accessible-value'"),
                                 propertyChangeRule("arg0path='accessible-value/'")})
            dbus_bus_remove_match(atspiBus, rule.c_str(), nullptr);
        if (statesFollowed) dbus_bus_remove_match(atspiBus, kStateChanges, nullptr);
        dbus_connection_flush(atspiBus);
        bus_ = bus.release();
        for (auto& [key, follow] : follows_) setValueRule(key, follow, true);
        next(drain());
    }

    // One more or one fewer registration of `key` for value changes. On the AT-SPI thread.
    void follow(const std::string& key, int delta) {
        auto it = follows_.try_emplace(key).first;
        const bool was = it->second.count > 0;
        it->second.count = std::max(0, it->second.count + delta);
        const bool is = it->second.count > 0;
        if (bus_ && was != is) setValueRule(key, it->second, is);
        if (!is) follows_.erase(it);
    }

private:
    struct Follow {
        int count = 0;
        std::string rule;  // as added, so that it is removed as it was
    };

    // Value changes of a registered element (all of a registered
    // application's) reach libatspi, and through it the observers.
    void setValueRule(const std::string& key, Follow& follow, bool on) {
        DBusConnection* atspiBus = atspi_get_a11y_bus();
        // Once the accessibility bus is gone and cannot be found again (the
        // session ending) libatspi answers none, and libdbus aborts the
        // process on a null connection. Its rules went with it.
        if (!atspiBus) {
            if (!on) follow.rule.clear();
            return;
        }
        if (on) {
            follow.rule = valueRule(key);
            if (follow.rule.empty()) return;
            dbus_bus_add_match(atspiBus, follow.rule.c_str(), nullptr);
        } else {
            if (follow.rule.empty()) return;
            dbus_bus_remove_match(atspiBus, follow.rule.c_str(), nullptr);
            follow.rule.clear();
        }
        dbus_connection_flush(atspiBus);
    }

    static std::string valueRule(const std::string& key) {
        std::string sender;
        std::string path;
        if (key.rfind("app:", 0) == 0) {
            const int32_t pid = static_cast<int32_t>(std::strtol(key.c_str() + 4, nullptr, 10));
            auto& applications = ThreadState::shared().applicationOfProcess;
            if (!applications.contains(pid)) (void)applicationOf(pid);
            const auto app = applications.find(pid);
            if (app == applications.end() || !app->second || !app->second->bus_name) return {};
            sender = app->second->bus_name;
        } else {
            const auto newline = key.find('\n');
            if (newline == std::string::npos) return {};
            sender = key.substr(0, newline);
            path = key.substr(newline + 1);
            if (!plainBusToken(path)) return {};
        }
        if (!plainBusToken(sender)) return {};
        std::string restriction = "arg0='accessible-value',sender='" + sender + "'";
        if (!path.empty()) restriction += ",path='" + path + "'";
        return propertyChangeRule(restriction);
    }

    static int onChange(sd_bus_message* message, void* data, sd_bus_error*) {
        if (const char* sender = sd_bus_message_get_sender(message))
            ++static_cast<PropertyChangeCounter*>(data)->unattributed_[sender];
        return 0;
    }

    // Counts what arrived; whether anything did.
    bool drain() {
        int r = 0;
        bool any = false;
        while ((r = sd_bus_process(bus_, nullptr)) > 0) any = true;
        attribute();
        if (r < 0 || sd_bus_is_open(bus_) <= 0) stop();
        return any;
    }

    // Counts go to processes by the bus names libatspi's events made known;
    // a process not known yet has no count to add to.
    void attribute() {
        auto& state = ThreadState::shared();
        std::lock_guard lock(state.focusMutex);
        for (auto it = unattributed_.begin(); it != unattributed_.end();) {
            const auto pid = state.pidOfBusName.find(it->first);
            if (pid == state.pidOfBusName.end()) {
                ++it;
                continue;
            }
            state.eventsOfProcess[pid->second] += it->second;
            // Without a source, a change could be anywhere in the window.
            state.windowChangesOfProcess[pid->second] += it->second;
            it = unattributed_.erase(it);
        }
        // Senders never made known (gone before their first event): forgotten.
        if (unattributed_.size() > 256) unattributed_.clear();
    }

    // The bus ended: what was not counted can no longer be told.
    void stop() {
        removeSource(watch_);
        removeSource(pause_);
        sd_bus_close_unref(std::exchange(bus_, nullptr));
        auto& state = ThreadState::shared();
        std::lock_guard lock(state.focusMutex);
        state.countingEveryKind = false;
    }

    void watch() {
        watch_ = attachedSource(
            g_unix_fd_source_new(sd_bus_get_fd(bus_), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR)),
            G_SOURCE_FUNC(onReadable), this);
    }

    void pause() {
        pause_ = attachedSource(g_timeout_source_new_seconds(kCountingPauseSeconds), G_SOURCE_FUNC(onPauseEnd), this);
    }

    // Something arrived: count it, then count what follows a second later.
    static gboolean onReadable(gint, GIOCondition, gpointer data) {
        auto* self = static_cast<PropertyChangeCounter*>(data);
        g_source_unref(std::exchange(self->watch_, nullptr));  // being dispatched, so still alive
        self->next(self->drain());
        return G_SOURCE_REMOVE;
    }

    static gboolean onPauseEnd(gpointer data) {
        auto* self = static_cast<PropertyChangeCounter*>(data);
        g_source_unref(std::exchange(self->pause_, nullptr));
        self->next(self->drain());
        return G_SOURCE_REMOVE;
    }

    // While changes keep coming, one wake-up a second; once they stop, none.
    void next(bool counted) {
        if (!bus_) return;
        if (counted) pause();
        else watch();
    }

    bool started_ = false;
    sd_bus* bus_ = nullptr;
    GSource* watch_ = nullptr;
    GSource* pause_ = nullptr;
    std::unordered_map<std::string, uint64_t> unattributed_;  // by sender
    std::unordered_map<std::string, Follow> follows_;          // by registration key
};

}  // namespace

void countPropertyChangesApart() { PropertyChangeCounter::shared().start(); }

void followValueChanges(const std::string& key, int delta) { PropertyChangeCounter::shared().follow(key, delta); }

}  // namespace quenby::platform::atspi
