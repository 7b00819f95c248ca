#include "QuenbyPlatform/GioDesktopLookSettings.h"

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include <gio/gio.h>

namespace quenby::platform {

namespace {

constexpr const char* interfaceSchema = "org.gnome.desktop.interface";
constexpr const char* a11ySchema = "org.gnome.desktop.a11y.interface";
constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* portalSettings = "org.freedesktop.portal.Settings";
constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
constexpr int portalTimeoutMs = 1000;

// The schema when it is installed and has `key`; the caller unrefs it.
GSettingsSchema* schemaWithKey(const char* schemaId, const char* key) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (schema && !g_settings_schema_has_key(schema, key)) {
        g_settings_schema_unref(schema);
        return nullptr;
    }
    return schema;
}

std::optional<bool> settingsBoolean(const char* schemaId, const char* key) {
    GSettingsSchema* schema = schemaWithKey(schemaId, key);
    if (!schema) return std::nullopt;
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    const bool value = g_settings_get_boolean(settings, key) != FALSE;
    g_object_unref(settings);
    g_settings_schema_unref(schema);
    return value;
}

std::optional<std::string> settingsString(const char* schemaId, const char* key) {
    GSettingsSchema* schema = schemaWithKey(schemaId, key);
    if (!schema) return std::nullopt;
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    std::optional<std::string> value;
    // An enumeration ("color-scheme") reads as its nick through the string getter.
    GVariant* raw = g_settings_get_value(settings, key);
    if (g_variant_is_of_type(raw, G_VARIANT_TYPE_STRING)) value = g_variant_get_string(raw, nullptr);
    g_variant_unref(raw);
    g_object_unref(settings);
    g_settings_schema_unref(schema);
    return value;
}

// Only a bus that is already there: GIO would otherwise launch one for an
// X11 session without a bus address.
GDBusConnection* existingSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    bool present = address && *address;
    if (!present) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        present = runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored);
    }
    if (!present) return nullptr;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error) g_error_free(error);
    return bus;
}

// A value of the portal's appearance namespace, when a portal runs and knows it.
std::optional<uint32_t> portalValue(GDBusConnection* bus, const char* key) {
    GVariant* reply = nullptr;
    for (const char* method : {"ReadOne", "Read"}) {
        GError* error = nullptr;
        reply = g_dbus_connection_call_sync(bus, portalName, portalPath, portalSettings, method,
                                            g_variant_new("(ss)", appearanceNamespace, key), G_VARIANT_TYPE("(v)"),
                                            G_DBUS_CALL_FLAGS_NO_AUTO_START, portalTimeoutMs, nullptr, &error);
        if (reply) break;
        // No portal at all: the older method would not find one either.
        const bool noPortal = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                              g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
        g_error_free(error);
        if (noPortal) return std::nullopt;
    }
    if (!reply) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    // "Read" wraps the value in a second variant.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    std::optional<uint32_t> out;
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(value);
    if (value) g_variant_unref(value);
    return out;
}

// A GLib main loop on a thread of its own, told by GSettings and by the
// portal's SettingChanged signal; every change calls `onChange` there.
class GioWatch final : public DesktopLookSettings::Watch {
public:
    explicit GioWatch(std::function<void()> onChange)
        : onChange_(std::move(onChange)),
          context_(g_main_context_new()),
          loop_(g_main_loop_new(context_, FALSE)),
          thread_([this] { run(); }) {}

    ~GioWatch() override {
        // Quits from the loop's own context, so a quit before it runs is not lost.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_, nullptr);
        g_source_attach(quit, context_);
        g_source_unref(quit);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    GioWatch(const GioWatch&) = delete;
    GioWatch& operator=(const GioWatch&) = delete;

private:
    static void settingChanged(GSettings*, gchar*, gpointer self) { static_cast<GioWatch*>(self)->onChange_(); }
    static void portalChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                              gpointer self) {
        static_cast<GioWatch*>(self)->onChange_();
    }

    void run() {
        g_main_context_push_thread_default(context_);
        std::vector<GSettings*> watched;
        const std::pair<const char*, std::vector<const char*>> keys[] = {
            {interfaceSchema, {"color-scheme", "gtk-theme", "enable-animations"}},
            {a11ySchema, {"high-contrast"}},
        };
        for (const auto& [schemaId, names] : keys) {
            GSettingsSchema* schema = schemaWithKey(schemaId, names.front());
            if (!schema) continue;
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            g_settings_schema_unref(schema);
            g_signal_connect(settings, "changed", G_CALLBACK(settingChanged), this);
            // GSettings tells of changes only to keys read since the handler was connected.
            for (const char* name : names) g_variant_unref(g_settings_get_value(settings, name));
            watched.push_back(settings);
        }
        GDBusConnection* bus = existingSessionBus();
        guint subscription = 0;
        if (bus) {
            subscription = g_dbus_connection_signal_subscribe(bus, portalName, portalSettings, "SettingChanged",
                                                              portalPath, appearanceNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
                                                              portalChanged, this, nullptr);
        }
        g_main_loop_run(loop_);
        if (bus) {
            g_dbus_connection_signal_unsubscribe(bus, subscription);
            g_object_unref(bus);
        }
        for (GSettings* settings : watched) {
            g_signal_handlers_disconnect_by_data(settings, this);
            g_object_unref(settings);
        }
        // Callbacks already queued on this context run no more.
        while (g_main_context_pending(context_)) g_main_context_iteration(context_, FALSE);
        g_main_context_pop_thread_default(context_);
    }

    std::function<void()> onChange_;
    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
};

}  // namespace

DesktopLookValues GioDesktopLookSettings::read() {
    DesktopLookValues values;
    if (GDBusConnection* bus = existingSessionBus()) {
        values.portalColorScheme = portalValue(bus, "color-scheme");
        if (values.portalColorScheme) {
            values.portalContrast = portalValue(bus, "contrast");
            values.portalReducedMotion = portalValue(bus, "reduced-motion");
        }
        g_object_unref(bus);
    }
    values.gnomeColorScheme = settingsString(interfaceSchema, "color-scheme");
    values.gtkTheme = settingsString(interfaceSchema, "gtk-theme");
    values.enableAnimations = settingsBoolean(interfaceSchema, "enable-animations");
    values.gnomeHighContrast = settingsBoolean(a11ySchema, "high-contrast");
    return values;
}

std::unique_ptr<DesktopLookSettings::Watch> GioDesktopLookSettings::watch(std::function<void()> onChange) {
    return std::make_unique<GioWatch>(std::move(onChange));
}

}  // namespace quenby::platform
