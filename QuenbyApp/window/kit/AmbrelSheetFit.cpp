#include "QuenbyApp/window/kit/AmbrelSheetFit.h"

#include <QApplication>
#include <QColorDialog>
#include <QErrorMessage>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariant>
#include <QWindow>
#include <QWizard>

#include <algorithm>
#include <optional>

#include "QuenbyApp/window/SheetPlacement.h"

namespace quenby::app::kit {

namespace {

// The frame's top assumed before the window manager has framed the window
// (as the main window assumes it).
constexpr int kAssumedTitleBar = 32;
// The limits the window declared itself, and those this filter set in their place.
constexpr const char* kDeclaredLimits = "ambrelDeclaredLimits";
constexpr const char* kFittedLimits = "ambrelFittedLimits";
constexpr const char* kScreenFollowed = "ambrelScreenFollowed";

// A scroll area that asks for the whole of its content: a sheet wrapped in it
// keeps the size it had where the screen has room for it.
class SheetScroll final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        const int frame = 2 * frameWidth();
        return widget() ? widget()->sizeHint() + QSize(frame, frame) : QScrollArea::sizeHint();
    }
};

QRect encode(const SheetSizeLimits& l) {
    return QRect(QPoint(l.minimumWidth, l.minimumHeight), QPoint(l.maximumWidth, l.maximumHeight));
}

SheetSizeLimits decode(const QRect& r) { return {r.left(), r.top(), r.right(), r.bottom()}; }

SheetSizeLimits limitsOf(const QWidget* window) {
    return {window->minimumWidth(), window->minimumHeight(), window->maximumWidth(), window->maximumHeight()};
}

MainWindowFrame frameOf(const QWidget* window) {
    QMargins margins = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (margins.isNull() && !window->windowFlags().testFlag(Qt::FramelessWindowHint))
        margins = QMargins(0, kAssumedTitleBar, 0, 0);
    return {margins.left(), margins.top(), margins.right(), margins.bottom()};
}

MainWindowArea areaOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// Qt's own dialogs lay themselves out (a message box sizes itself to its
// text): they are capped and moved, never re-laid.
bool laysItselfOut(const QWidget* window) {
    return qobject_cast<const QMessageBox*>(window) || qobject_cast<const QFileDialog*>(window) ||
           qobject_cast<const QInputDialog*>(window) || qobject_cast<const QColorDialog*>(window) ||
           qobject_cast<const QFontDialog*>(window) || qobject_cast<const QProgressDialog*>(window) ||
           qobject_cast<const QErrorMessage*>(window) || qobject_cast<const QWizard*>(window);
}

// What the content of `window` needs to be laid out whole within `room`'s
// width; none without a layout.
std::optional<QSize> contentMinimum(const QWidget* window, QSize room) {
    const QLayout* layout = window->layout();
    if (!layout) return std::nullopt;
    QSize minimum = layout->totalMinimumSize();
    if (layout->hasHeightForWidth())
        minimum.setHeight(
            std::max(minimum.height(), layout->totalHeightForWidth(std::min(room.width(), window->width()))));
    return minimum;
}

// Moves the layout of `window`, with everything in it, into a scroll area
// that fills the window; answers the room its vertical scroll bar takes.
int scrollContent(QWidget* window) {
    auto* scroll = new SheetScroll(window);
    scroll->setObjectName("sheetScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    content->setObjectName("sheetContent");
    content->setLayout(window->layout());  // takes the layout and its widgets from the window
    scroll->setWidget(content);
    // setWidget fills them: the window's own ground shows through.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // The limits the content's layout set on the window are the content's
    // now; the window's are those of the scroll area.
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->setProperty(kDeclaredLimits, QVariant());
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll);
    if (window->isVisible()) scroll->show();
    column->activate();
    return scroll->verticalScrollBar()->sizeHint().width();
}

}  // namespace

AmbrelSheetFit::AmbrelSheetFit() {
    qApp->installEventFilter(this);
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, [screen] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible() && fitsWindow(window) && screenOf(window) == screen) fit(window, screen);
        });
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, watch);
}

AmbrelSheetFit::~AmbrelSheetFit() = default;

bool AmbrelSheetFit::fitsWindow(const QWidget* window) {
    if (!window || !window->isWindow() || qobject_cast<const QMainWindow*>(window)) return false;
    const Qt::WindowType type = window->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

QScreen* AmbrelSheetFit::screenOf(const QWidget* window) {
    if (const QWindow* handle = window->windowHandle(); handle && handle->screen()) return handle->screen();
    if (QScreen* screen = QGuiApplication::screenAt(window->geometry().center())) return screen;
    return window->screen();
}

void AmbrelSheetFit::fit(QWidget* window, const QScreen* screen) { fit(window, screen, true); }

void AmbrelSheetFit::fit(QWidget* window, const QScreen* screen, bool move) {
    if (!window || !screen) return;
    const MainWindowArea available = areaOf(screen->availableGeometry());
    const MainWindowFrame frame = frameOf(window);
    const SheetPlacement whole = sheetPlacement(available, frame, areaOf(window->geometry()),
                                                {0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX});
    const QSize room(whole.limits.maximumWidth, whole.limits.maximumHeight);
    QRect wanted = window->geometry();
    const std::optional<QSize> minimum = laysItselfOut(window) ? std::nullopt : contentMinimum(window, room);
    if (minimum && (minimum->width() > room.width() || minimum->height() > room.height())) {
        // Where there is room beside it, the content keeps its width next to the scroll bar.
        const int bar = scrollContent(window);
        wanted.setWidth(std::max(wanted.width(), std::min(room.width(), minimum->width() + bar)));
    }

    const SheetSizeLimits current = limitsOf(window);
    // While the limits are the ones set here, the window's own are those it declared before.
    const bool capped = window->property(kDeclaredLimits).isValid() &&
                        window->property(kFittedLimits).toRect() == encode(current);
    const SheetSizeLimits declared = capped ? decode(window->property(kDeclaredLimits).toRect()) : current;
    const SheetPlacement place = sheetPlacement(available, frame, areaOf(wanted), declared);
    if (!(place.limits == current)) {
        window->setMinimumSize(place.limits.minimumWidth, place.limits.minimumHeight);
        window->setMaximumSize(place.limits.maximumWidth, place.limits.maximumHeight);
        window->setProperty(kDeclaredLimits, encode(declared));
        window->setProperty(kFittedLimits, encode(place.limits));
    }
    const QRect content(place.content.x, place.content.y, place.content.width, place.content.height);
    if (window->size() != content.size()) window->resize(content.size());
    if (move && window->geometry().topLeft() != content.topLeft())
        window->move(content.x() - frame.left, content.y() - frame.top);
}

QPoint AmbrelSheetFit::onScreen(const QWidget* window, QPoint wanted, const QScreen* screen) {
    if (!window || !screen) return wanted;
    const MainWindowFrame frame = frameOf(window);
    const SheetPlacement place =
        sheetPlacement(areaOf(screen->availableGeometry()), frame,
                       {wanted.x() + frame.left, wanted.y() + frame.top, window->width(), window->height()},
                       limitsOf(window));
    return {place.content.x - frame.left, place.content.y - frame.top};
}

void AmbrelSheetFit::followScreens(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (!handle || handle->property(kScreenFollowed).toBool()) return;
    handle->setProperty(kScreenFollowed, true);
    connect(handle, &QWindow::screenChanged, window, [window](QScreen* screen) {
        if (window->isVisible()) fit(window, screen);
    });
}

bool AmbrelSheetFit::eventFilter(QObject* watched, QEvent* event) {
    // Its size before the window maps, so that a dialog centres itself over
    // its window at the size it gets; its place once its own show has placed
    // it (a sheet that hangs from its window, a message box that sized itself
    // to its text).
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::ShowToParent) && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (fitsWindow(window)) {
            fit(window, screenOf(window), type == QEvent::ShowToParent);
            followScreens(window);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quenby::app::kit
