#pragma once

// The application's item in the desktop's notification area: the brand glyph
// (with a blue dot while an update is available), the tool tip "Ambrel", the
// status popup on a click and, for hosts that only show menus, a plain context
// menu with the same rows. It reads the model on every change and reports the
// chosen action; carrying it out is the delegate's job.

#include <QElapsedTimer>
#include <QIcon>
#include <QPoint>
#include <QSystemTrayIcon>

#include <cstdint>
#include <memory>

#include "QuenbyApp/shell/StatusMenuRows.h"

class QMenu;

namespace quenby::app {

class AppModel;
class StatusMenuView;

class AmbrelTrayIcon final : public QSystemTrayIcon {
    Q_OBJECT
public:
    // Observes `model` (which must outlive this object). Main thread only.
    explicit AmbrelTrayIcon(AppModel& model, QObject* parent = nullptr);
    ~AmbrelTrayIcon() override;

    // Whether an update is announced: the dot on the glyph and the tool tip follow it.
    void setUpdateAvailable(bool available);

    // Shows the popup below `anchor` (the icon's rectangle, or the pointer when
    // the host gives no rectangle), kept inside that screen.
    void showPopup(const QRect& anchor);

    StatusMenuView& popup() { return *popup_; }
    QMenu& fallbackMenu() { return *menu_; }

    // The glyph at the usual tray sizes, with the update dot when asked. Pure.
    static QIcon glyph(bool updateAvailable);
    // "Ambrel · 有可用更新" with an update, else "Ambrel". Pure.
    static QString toolTipText(bool updateAvailable);
    // The menu's snapshot of the model's values.
    static StatusMenuInput inputFrom(const AppModel& model);

signals:
    void actionRequested(quenby::app::StatusMenuAction action);

private:
    void refresh();
    void rebuildMenu();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void onPopupAction(StatusMenuAction action);

    AppModel& model_;
    uint64_t observer_ = 0;
    std::unique_ptr<StatusMenuView> popup_;
    std::unique_ptr<QMenu> menu_;
    StatusMenuContent menuContent_;
    bool menuBuilt_ = false;
    bool updateAvailable_ = false;
    QElapsedTimer sinceDismissed_;
};

}  // namespace quenby::app
