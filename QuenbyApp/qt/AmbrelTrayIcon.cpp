#include "QuenbyApp/qt/AmbrelTrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>

#include "QuenbyApp/qt/StatusMenuView.h"
#include "QuenbyApp/shell/AppModel.h"

namespace quenby::app {

namespace {
// A click on the icon that closed the popup must not open it again at once.
constexpr qint64 kReopenGuardMs = 300;
constexpr int kPopupGap = 4;
}  // namespace

AmbrelTrayIcon::AmbrelTrayIcon(AppModel& model, QObject* parent)
    : QSystemTrayIcon(parent),
      model_(model),
      popup_(std::make_unique<StatusMenuView>()),
      menu_(std::make_unique<QMenu>()) {
    popup_->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    connect(popup_.get(), &StatusMenuView::actionTriggered, this, &AmbrelTrayIcon::onPopupAction);
    connect(popup_.get(), &StatusMenuView::dismissed, this, [this] { sinceDismissed_.start(); });

    menu_->setToolTipsVisible(true);
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
        model_.scheduleAmbrelSurfaceStart();
        refresh();
    });
    setContextMenu(menu_.get());

    setIcon(glyph(false));
    setToolTip(toolTipText(false));
    connect(this, &QSystemTrayIcon::activated, this, &AmbrelTrayIcon::onActivated);
    observer_ = model_.addChangeObserver([this] { refresh(); });
    refresh();
}

AmbrelTrayIcon::~AmbrelTrayIcon() {
    model_.removeChangeObserver(observer_);
    setContextMenu(nullptr);
}

void AmbrelTrayIcon::setUpdateAvailable(bool available) {
    if (available == updateAvailable_) return;
    updateAvailable_ = available;
    setIcon(glyph(available));
    setToolTip(toolTipText(available));
}

StatusMenuInput AmbrelTrayIcon::inputFrom(const AppModel& model) {
    StatusMenuInput in;
    in.statusLabel = model.statusLabel();
    in.runtimeEnabled = model.runtimeEnabled();
    in.runtimeHasExplicitChoice = model.runtimeHasExplicitChoice();
    in.runtimeIsFinishing = model.runtimeIsFinishing();
    in.state = model.state();
    in.desktopAvailable = model.desktopAvailable();
    in.isAmbrelVisible = model.isAmbrelVisible();
    in.installationIssue = model.installationIssue();
    in.accessibilityPermissionGranted = model.accessibilityPermissionGranted();
    in.isRelaunching = model.isRelaunching();
    in.permissionRestartRecommended = model.permissionRestartRecommended();
    in.updateMessage = model.updateMessage();
    in.permissionFlowAvailable = true;
    if (const auto& update = model.availableUpdate()) in.availableUpdateVersion = update->version;
    in.updateReadyToInstall = model.updateState() == AmbrelUpdateState::readyToInstall;
    in.updateFailed = model.updateState() == AmbrelUpdateState::failed;
    in.canCheckForUpdates = model.canCheckForUpdates();
    return in;
}

void AmbrelTrayIcon::refresh() {
    setUpdateAvailable(model_.hasAvailableUpdate());
    const StatusMenuContent content = statusMenuContent(inputFrom(model_));
    popup_->setContent(content);
    if (!menuBuilt_ || content != menuContent_) {
        menuContent_ = content;
        rebuildMenu();
    }
}

void AmbrelTrayIcon::rebuildMenu() {
    menuBuilt_ = true;
    menu_->clear();
    const QPalette palette = menu_->palette();
    const qreal ratio = menu_->devicePixelRatioF();
    // The status line stands where the popup has its header.
    QAction* status = menu_->addAction(QString::fromStdString(menuContent_.statusLabel));
    status->setIcon(StatusMenuView::symbolPixmap("", StatusMenuView::tintColor(menuContent_.statusTint, palette), 16,
                                                 ratio));
    status->setEnabled(false);
    for (const auto& section : menuContent_.sections) {
        if (section.empty()) continue;
        menu_->addSeparator();
        for (const auto& row : section) {
            QAction* action = menu_->addAction(QString::fromStdString(row.title));
            action->setIcon(
                StatusMenuView::symbolPixmap(row.symbol, StatusMenuView::tintColor(row.tint, palette), 16, ratio));
            action->setEnabled(row.enabled);
            if (row.help) action->setToolTip(QString::fromStdString(*row.help).toHtmlEscaped());
            if (row.accessibilityIdentifier) action->setObjectName(QString::fromStdString(*row.accessibilityIdentifier));
            const StatusMenuAction kind = row.action;
            // Carried out after the menu has closed: the change it makes rebuilds this menu.
            connect(action, &QAction::triggered, this, [this, kind] {
                QMetaObject::invokeMethod(this, [this, kind] { emit actionRequested(kind); }, Qt::QueuedConnection);
            });
        }
    }
}

void AmbrelTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger) return;
    if (popup_->isVisible()) {
        popup_->hide();
        return;
    }
    if (sinceDismissed_.isValid() && sinceDismissed_.elapsed() < kReopenGuardMs) return;
    const QRect icon = geometry();
    showPopup(icon.isValid() && !icon.isEmpty() ? icon : QRect(QCursor::pos(), QSize(1, 1)));
}

void AmbrelTrayIcon::showPopup(const QRect& anchor) {
    // Opening the menu also starts the floating panel when nothing did yet.
    model_.scheduleAmbrelSurfaceStart();
    refresh();
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QSize size = popup_->size();
    QPoint at(anchor.center().x() - size.width() / 2, anchor.bottom() + kPopupGap);
    if (screen) {
        const QRect area = screen->availableGeometry();
        // A panel at the bottom of the screen: open upwards.
        if (at.y() + size.height() > area.bottom()) at.setY(anchor.top() - kPopupGap - size.height());
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - size.width() + 1)));
        at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() - size.height() + 1)));
    }
    popup_->move(at);
    popup_->show();
    popup_->raise();
    popup_->activateWindow();
}

void AmbrelTrayIcon::onPopupAction(StatusMenuAction action) {
    // The switches stay open so the new state can be seen; the others lead elsewhere.
    if (action != StatusMenuAction::toggleRuntime && action != StatusMenuAction::toggleAmbrelVisible) popup_->hide();
    emit actionRequested(action);
}

QString AmbrelTrayIcon::toolTipText(bool updateAvailable) {
    return updateAvailable ? QStringLiteral("Ambrel · 有可用更新") : QStringLiteral("Ambrel");
}

QIcon AmbrelTrayIcon::glyph(bool updateAvailable) {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // 18 of 22 pixels, like the glyph's share of a menu-bar item.
        const qreal orb = size * 18.0 / 22.0;
        const qreal inset = (size - orb) / 2;
        StatusMenuView::paintBrandOrb(p, QRectF(inset, inset, orb, orb));
        if (updateAvailable) {
            const qreal scale = size / 22.0;
            const qreal dot = qMax(4.0, 6.0 * scale);
            const qreal ring = qMax(1.0, scale);
            p.setPen(QPen(QApplication::palette().color(QPalette::Window), ring));
            p.setBrush(QColor(0, 122, 255));
            p.drawEllipse(QRectF(size - dot - ring / 2, ring / 2, dot, dot));
        }
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace quenby::app
