#pragma once

// The main window, its sheets and dialogs and the tray popup in the desktop's
// light or dark look, read from the same settings the floating panel follows
// and followed while the program runs. Where the desktop names a scheme the
// Qt palette does not show (GNOME's "prefer-dark" or the settings portal's
// dark under a light Qt theme), the application's palette becomes that
// scheme's; where it names none, or the one the palette shows, Qt's own
// palette stays. On every change of the application's palette, the colours
// views took from the one before follow it (kit::followPalette). Main thread
// only.

#include <QObject>
#include <QPalette>

namespace ambrel {
class AmbrelDesktopAccessibility;
}

namespace quenby::app {

class AmbrelWindowAppearance final : public QObject {
public:
    // Applies `settings` at once and on each of its changes; `settings` must
    // outlive this object.
    explicit AmbrelWindowAppearance(ambrel::AmbrelDesktopAccessibility& settings, QObject* parent = nullptr);
    // Gives the application back the palette Qt gave it.
    ~AmbrelWindowAppearance() override;
    AmbrelWindowAppearance(const AmbrelWindowAppearance&) = delete;
    AmbrelWindowAppearance& operator=(const AmbrelWindowAppearance&) = delete;

    // Whether the windows are drawn dark now.
    static bool isDark();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void setApplicationPalette(const QPalette* palette);
    void follow();

    ambrel::AmbrelDesktopAccessibility& settings_;
    QPalette qtPalette_;          // Qt's: its theme's, or one set for the application
    bool qtPaletteSet_ = false;   // whether Qt's was set for the application rather than its theme's
    bool overriding_ = false;     // whether the application has the scheme's palette now
    bool applying_ = false;
    QPalette followed_;           // the palette the views' colours were last moved to
};

}  // namespace quenby::app
