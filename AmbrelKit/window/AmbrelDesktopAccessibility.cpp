#include "AmbrelKit/window/AmbrelDesktopAccessibility.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include <utility>

#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyPlatform/GioDesktopLookSettings.h"

namespace ambrel {

AmbrelAccessibilitySettings resolvedAccessibility(const AmbrelDesktopSettingValues& values) {
    const auto& [portalColorScheme, portalContrast, portalReducedMotion, gnomeColorScheme, gtkTheme, enableAnimations,
                 gnomeHighContrast] = values;
    AmbrelAccessibilitySettings out;
    if (portalColorScheme == 1u || portalColorScheme == 2u) {
        out.prefersDark = portalColorScheme == 1u;
    } else if (gnomeColorScheme == "prefer-dark" || gnomeColorScheme == "prefer-light") {
        out.prefersDark = gnomeColorScheme == "prefer-dark";
    } else if (gtkTheme) {
        // "Adwaita-dark", "Yaru:dark" and the like; a light theme says nothing the palette would not.
        const std::string theme = quenby::text::asciiLowercased(*gtkTheme);
        if (theme.ends_with("-dark") || theme.ends_with(":dark") || theme.ends_with("_dark")) out.prefersDark = true;
    }
    const bool highContrastTheme =
        gtkTheme && quenby::text::asciiLowercased(*gtkTheme).find("highcontrast") != std::string::npos;
    out.highContrast = portalContrast == 1u || gnomeHighContrast.value_or(false) || highContrastTheme;
    out.reduceMotion = portalReducedMotion == 1u || !enableAnimations.value_or(true);
    return out;
}

AmbrelDesktopSettingValues AmbrelDesktopAccessibility::readDesktopValues() {
    return quenby::platform::GioDesktopLookSettings().read();
}

bool AmbrelDesktopAccessibility::paletteIsDark() {
    if (!qGuiApp) return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

AmbrelDesktopAccessibility::AmbrelDesktopAccessibility(quenby::Scheduler& main, quenby::Scheduler* worker,
                                                       Reader reader, QObject* parent)
    : QObject(parent),
      main_(main),
      reader_(reader ? std::move(reader) : Reader(&readDesktopSettings)),
      ownWorker_(worker ? nullptr : std::make_unique<quenby::ThreadScheduler>()),
      worker_(worker ? *worker : *ownWorker_) {
    published_ = appearance();
    if (qGuiApp) qGuiApp->installEventFilter(this);
    if (!reader) {
        quenby::OwnerGuard::Token alive = alive_;
        watch_ = quenby::platform::GioDesktopLookSettings().watch([this, alive] {
            main_.post([this, alive] {
                if (quenby::OwnerGuard::alive(alive)) refresh();
            });
        });
    }
    refresh();
}

AmbrelDesktopAccessibility::~AmbrelDesktopAccessibility() {
    alive_.retire();
    watch_.reset();
}

AmbrelPanelAppearance AmbrelDesktopAccessibility::appearance() const {
    return AmbrelPanelAppearance{.dark = settings_.prefersDark.value_or(paletteIsDark()),
                                 .highContrast = settings_.highContrast,
                                 .reduceMotion = settings_.reduceMotion};
}

void AmbrelDesktopAccessibility::publishIfChanged() {
    const AmbrelPanelAppearance now = appearance();
    if (now == published_) return;
    published_ = now;
    emit changed();
}

bool AmbrelDesktopAccessibility::eventFilter(QObject* watched, QEvent* event) {
    // The palette speaks only where the desktop's settings say nothing of the scheme.
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) publishIfChanged();
    return QObject::eventFilter(watched, event);
}

void AmbrelDesktopAccessibility::refresh() {
    quenby::OwnerGuard::Token alive = alive_;
    worker_.post([this, alive, reader = reader_] {
        AmbrelAccessibilitySettings read;
        try {
            read = reader();
        } catch (...) {
            return;  // keep what is known
        }
        // The main scheduler outlives the panel; the owner may not.
        main_.post([this, alive, read] {
            if (!quenby::OwnerGuard::alive(alive) || read == settings_) return;
            settings_ = read;
            emit settingsChanged();
            publishIfChanged();
        });
    });
}

}  // namespace ambrel
