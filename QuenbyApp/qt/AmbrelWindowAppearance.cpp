#include "QuenbyApp/qt/AmbrelWindowAppearance.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "AmbrelKit/window/AmbrelDesktopAccessibility.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSchemePalette.h"

namespace quenby::app {

AmbrelWindowAppearance::AmbrelWindowAppearance(ambrel::AmbrelDesktopAccessibility& settings, QObject* parent)
    : QObject(parent),
      settings_(settings),
      qtPalette_(QApplication::palette()),
      qtPaletteSet_(QCoreApplication::testAttribute(Qt::AA_SetPalette)),
      followed_(QApplication::palette()) {
    qApp->installEventFilter(this);
    // The settings, not the panel's appearance: that one falls back on the
    // palette, which this object may have made dark itself.
    connect(&settings_, &ambrel::AmbrelDesktopAccessibility::settingsChanged, this, [this] { apply(); });
    apply();
}

AmbrelWindowAppearance::~AmbrelWindowAppearance() {
    qApp->removeEventFilter(this);
    if (overriding_) {
        setApplicationPalette(nullptr);
        follow();
    }
}

bool AmbrelWindowAppearance::isDark() { return kit::isDark(QApplication::palette()); }

void AmbrelWindowAppearance::apply() {
    const bool qtDark = kit::isDark(qtPalette_);
    const bool dark = settings_.settings().prefersDark.value_or(qtDark);
    if (dark != qtDark) {
        const QPalette scheme = kit::schemePalette(dark);
        setApplicationPalette(&scheme);
        overriding_ = true;
    } else if (overriding_) {
        setApplicationPalette(nullptr);
        overriding_ = false;
    }
    follow();
}

// `palette`, or Qt's own when none.
void AmbrelWindowAppearance::setApplicationPalette(const QPalette* palette) {
    applying_ = true;
    if (palette)
        QApplication::setPalette(*palette);
    else if (qtPaletteSet_)
        QApplication::setPalette(qtPalette_);
    else
        QApplication::setPalette(QPalette());  // no role set: the theme's palette again
    applying_ = false;
}

void AmbrelWindowAppearance::follow() {
    const QPalette now = QApplication::palette();
    kit::followPalette(followed_, now);
    followed_ = now;
}

bool AmbrelWindowAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !applying_) {
        // Another palette for the application (its theme's changed, or one was
        // set): it is Qt's from now on. Once every widget has it, the scheme
        // is decided again and the views' colours follow.
        qtPalette_ = QApplication::palette();
        qtPaletteSet_ = QCoreApplication::testAttribute(Qt::AA_SetPalette);
        overriding_ = false;
        QTimer::singleShot(0, this, [this] { apply(); });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quenby::app
