// The desktop's colour scheme, contrast and motion settings reach the panel
// while it runs: a change in GNOME's settings (on GLib's in-process settings
// store, so the user's own are never touched), and a palette change where
// the desktop says nothing.

#include <QApplication>
#include <QPalette>

#include <cstdlib>

#include <gtest/gtest.h>

#include "AmbrelKit/window/AmbrelDesktopAccessibility.h"
#include "PanelRenders.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "support/MainThreadQueue.h"

#undef signals
#include <gio/gio.h>

namespace ambrel::testing {
namespace {

// Before anything in this program opens GSettings.
const bool memorySettings = [] {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    return true;
}();

struct GnomeSettings {
    GSettings* interface = g_settings_new("org.gnome.desktop.interface");
    GSettings* a11y = g_settings_new("org.gnome.desktop.a11y.interface");
    ~GnomeSettings() {
        g_settings_reset(interface, "color-scheme");
        g_settings_reset(interface, "gtk-theme");
        g_settings_reset(interface, "enable-animations");
        g_settings_reset(a11y, "high-contrast");
        g_object_unref(interface);
        g_object_unref(a11y);
    }
};

TEST(DesktopSettingsLive, ASchemeContrastOrMotionChangeArrivesWithoutARestart) {
    ASSERT_TRUE(memorySettings);
    panelApplication();
    GnomeSettings gnome;
    quenby::testing::MainThreadQueue main;
    AmbrelDesktopAccessibility desktop(main);
    int changes = 0;
    QObject::connect(&desktop, &AmbrelDesktopAccessibility::changed, [&] { ++changes; });
    // The first read: nothing set, the (light) palette decides.
    main.runUntil([&] { return false; }, 0.3);
    EXPECT_FALSE(desktop.appearance().dark);

    g_settings_set_string(gnome.interface, "color-scheme", "prefer-dark");
    EXPECT_TRUE(main.runUntil([&] { return desktop.appearance().dark; })) << "dark followed live";
    EXPECT_GE(changes, 1);

    g_settings_set_boolean(gnome.a11y, "high-contrast", TRUE);
    EXPECT_TRUE(main.runUntil([&] { return desktop.appearance().highContrast; }));

    g_settings_set_boolean(gnome.interface, "enable-animations", FALSE);
    EXPECT_TRUE(main.runUntil([&] { return desktop.appearance().reduceMotion; })) << "reduce motion followed live";

    g_settings_set_string(gnome.interface, "color-scheme", "prefer-light");
    EXPECT_TRUE(main.runUntil([&] { return !desktop.appearance().dark; }));

    // GNOME's "default" with a dark GTK theme.
    g_settings_set_string(gnome.interface, "color-scheme", "default");
    g_settings_set_string(gnome.interface, "gtk-theme", "Adwaita-dark");
    EXPECT_TRUE(main.runUntil([&] { return desktop.appearance().dark; }));
}

TEST(DesktopSettingsLive, WhereTheDesktopSaysNothingThePaletteDecidesLive) {
    panelApplication();
    quenby::testing::MainThreadQueue main;
    quenby::ManualClock clock;
    quenby::ManualScheduler worker(clock);
    AmbrelDesktopAccessibility desktop(main, &worker, [] { return AmbrelAccessibilitySettings{}; });
    int changes = 0;
    QObject::connect(&desktop, &AmbrelDesktopAccessibility::changed, [&] { ++changes; });
    const QPalette original = QApplication::palette();
    EXPECT_FALSE(desktop.appearance().dark);
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    EXPECT_TRUE(desktop.appearance().dark);
    EXPECT_EQ(changes, 1);
    QApplication::setPalette(original);
    EXPECT_FALSE(desktop.appearance().dark);
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace ambrel::testing
