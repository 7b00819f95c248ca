#pragma once

// The desktop's look and motion settings, for the panel, followed while the
// program runs. The colour scheme comes from the XDG settings portal
// (org.freedesktop.appearance "color-scheme") where a portal runs, else from
// GNOME's "color-scheme" and "gtk-theme", else from the Qt palette; high
// contrast from the portal's "contrast", else GNOME's accessibility
// "high-contrast" or a high-contrast GTK theme; reduced motion from the
// portal's "reduced-motion", else GNOME's "enable-animations" off. Desktops
// without any of them get the defaults (light, motion, normal contrast).
//
// The settings are read on a thread worker (a thread of the reader's own
// unless one is given) and published on the main scheduler, so the main
// thread never reads the settings database or waits on the bus. With the
// desktop's reader, a GLib thread of its own watches the settings and the
// portal's SettingChanged signal and reads again on every change. Main
// thread only.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/platform/DesktopLookSettings.h"

namespace ambrel {

struct AmbrelAccessibilitySettings {
    bool reduceMotion = false;
    bool highContrast = false;
    // What the desktop says of the colour scheme; none: the Qt palette decides.
    std::optional<bool> prefersDark;
    friend bool operator==(const AmbrelAccessibilitySettings&, const AmbrelAccessibilitySettings&) = default;
};

// The raw values of the desktop's settings stores, as the Linux layer reads them.
using AmbrelDesktopSettingValues = quenby::DesktopLookValues;

// The portal's answer first where it gives one, then GNOME's.
AmbrelAccessibilitySettings resolvedAccessibility(const AmbrelDesktopSettingValues& values);

class AmbrelDesktopAccessibility final : public QObject {
    Q_OBJECT

public:
    using Reader = std::function<AmbrelAccessibilitySettings()>;

    // Starts the first read at once. `reader` (blocking, run on `worker`)
    // defaults to the desktop's settings, which are then also watched;
    // `worker` defaults to a thread of its own.
    explicit AmbrelDesktopAccessibility(quenby::Scheduler& main, quenby::Scheduler* worker = nullptr,
                                        Reader reader = {}, QObject* parent = nullptr);
    // Stops the watch and joins its own worker; a result still on its way is dropped.
    ~AmbrelDesktopAccessibility() override;

    const AmbrelAccessibilitySettings& settings() const { return settings_; }
    // The panel's appearance: the desktop's settings, dark from the Qt
    // palette where the desktop says nothing.
    AmbrelPanelAppearance appearance() const;
    // Reads the settings again.
    void refresh();

    // The desktop's values; blocking (the portal is asked with a time-out and
    // never started for this).
    static AmbrelDesktopSettingValues readDesktopValues();
    static AmbrelAccessibilitySettings readDesktopSettings() { return resolvedAccessibility(readDesktopValues()); }
    // Whether the application palette's window colour is dark.
    static bool paletteIsDark();

signals:
    // The appearance changed (settings read anew, or the palette changed).
    void changed();
    // The settings read anew differ from those before, whatever the
    // appearance: the scheme the desktop names may change while the palette
    // keeps the appearance as it was.
    void settingsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void publishIfChanged();

    quenby::Scheduler& main_;
    Reader reader_;
    AmbrelAccessibilitySettings settings_;
    AmbrelPanelAppearance published_;
    quenby::OwnerGuard alive_;
    std::unique_ptr<quenby::ThreadScheduler> ownWorker_;
    quenby::Scheduler& worker_;
    std::unique_ptr<quenby::DesktopLookSettings::Watch> watch_;  // declared last: stopped first
};

}  // namespace ambrel
