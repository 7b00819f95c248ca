#include "AmbrelKit/panel/AmbrelDesktopAccessibility.h"

// GLib's headers use "signals" as a name, which Qt defines as a keyword.
#undef signals
#include <gio/gio.h>

namespace ambrel {

namespace {

// A boolean key of a schema, when both are installed.
std::optional<bool> settingsBoolean(const char* schemaId, const char* key) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (!schema) return std::nullopt;
    std::optional<bool> value;
    if (g_settings_schema_has_key(schema, key)) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        value = g_settings_get_boolean(settings, key) != FALSE;
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return value;
}

}  // namespace

AmbrelAccessibilitySettings AmbrelDesktopAccessibility::readDesktopSettings() {
    AmbrelAccessibilitySettings out;
    out.reduceMotion = !settingsBoolean("org.gnome.desktop.interface", "enable-animations").value_or(true);
    out.highContrast = settingsBoolean("org.gnome.desktop.a11y.interface", "high-contrast").value_or(false);
    return out;
}

AmbrelDesktopAccessibility::AmbrelDesktopAccessibility(quenby::Scheduler& main, quenby::Scheduler* worker,
                                                       Reader reader, QObject* parent)
    : QObject(parent),
      main_(main),
      reader_(reader ? std::move(reader) : Reader(&readDesktopSettings)),
      ownWorker_(worker ? nullptr : std::make_unique<quenby::ThreadScheduler>()),
      worker_(worker ? *worker : *ownWorker_) {
    refresh();
}

AmbrelDesktopAccessibility::~AmbrelDesktopAccessibility() { *alive_ = false; }

void AmbrelDesktopAccessibility::refresh() {
    std::weak_ptr<bool> alive = alive_;
    worker_.post([this, alive, reader = reader_] {
        AmbrelAccessibilitySettings read;
        try {
            read = reader();
        } catch (...) {
            return;  // keep what is known
        }
        // The main scheduler outlives the panel; the owner may not.
        main_.post([this, alive, read] {
            const auto guard = alive.lock();
            if (!guard || !*guard || read == settings_) return;
            settings_ = read;
            emit changed();
        });
    });
}

}  // namespace ambrel
