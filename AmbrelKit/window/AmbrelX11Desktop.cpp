#include "AmbrelKit/window/AmbrelX11Desktop.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <string>

#include <QRegion>

#include <cmath>

#include <xcb/xcb.h>

// Last: Xlib's macros would clash with the toolkit's names.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace ambrel {

namespace {

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

uint32_t intern(xcb_connection_t* connection, const std::string& name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return 0;
    const uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

AmbrelX11Desktop::AmbrelX11Desktop(quenby::Scheduler& main, QObject* parent) : QObject(parent), main_(main) {
    if (!qtConnection()) return;
    worker_ = std::make_unique<quenby::ThreadScheduler>();
    quenby::OwnerGuard::Token alive = alive_;
    worker_->post([this, alive, &main] {
        int screen = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return;
        }
        Atoms atoms{intern(connection, "_NET_WM_STATE"), intern(connection, "_NET_WM_STATE_STICKY"),
                    intern(connection, "_NET_WM_STATE_SKIP_TASKBAR"), intern(connection, "_NET_WM_STATE_SKIP_PAGER"),
                    intern(connection, "_NET_WM_DESKTOP")};
        bool composited = false;
        if (const uint32_t selection = intern(connection, "_NET_WM_CM_S" + std::to_string(screen))) {
            auto cookie = xcb_get_selection_owner(connection, selection);
            if (auto* reply = xcb_get_selection_owner_reply(connection, cookie, nullptr)) {
                composited = reply->owner != XCB_NONE;
                std::free(reply);
            }
        }
        xcb_disconnect(connection);
        main.post([this, alive, atoms, composited] {
            if (!quenby::OwnerGuard::alive(alive)) return;
            atoms_ = atoms;
            composited_ = composited;
            for (const auto& window : windows_) {
                if (window) apply(window);
            }
            emit compositingKnown();
        });
    });
}

AmbrelX11Desktop::~AmbrelX11Desktop() = default;

std::vector<QRect> AmbrelX11Desktop::devicePixelRects(const QRegion& region, double ratio) {
    std::vector<QRect> out;
    if (!std::isfinite(ratio) || ratio <= 0) ratio = 1;
    for (const QRect& r : region) {
        const int left = static_cast<int>(std::floor(r.left() * ratio));
        const int top = static_cast<int>(std::floor(r.top() * ratio));
        const int right = static_cast<int>(std::ceil((r.left() + r.width()) * ratio));
        const int bottom = static_cast<int>(std::ceil((r.top() + r.height()) * ratio));
        out.emplace_back(left, top, right - left, bottom - top);
    }
    return out;
}

void AmbrelX11Desktop::setInputShape(QWidget* window, const QRegion& region) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display() || !window || !window->testAttribute(Qt::WA_WState_Created)) return;
    std::vector<XRectangle> rectangles;
    for (const QRect& r : devicePixelRects(region, window->devicePixelRatioF())) {
        rectangles.push_back({static_cast<short>(r.x()), static_cast<short>(r.y()), static_cast<unsigned short>(r.width()),
                              static_cast<unsigned short>(r.height())});
    }
    Display* display = x11->display();
    XShapeCombineRectangles(display, static_cast<Window>(window->winId()), ShapeInput, 0, 0, rectangles.data(),
                            static_cast<int>(rectangles.size()), ShapeSet, Unsorted);
    XFlush(display);
}

void AmbrelX11Desktop::prepare(QWidget* window) {
    if (!worker_ || !window) return;
    bool known = false;
    for (const auto& entry : windows_) known = known || entry == window;
    if (!known) windows_.emplace_back(window);
    apply(window);
}

void AmbrelX11Desktop::apply(QWidget* window) {
    xcb_connection_t* connection = qtConnection();
    if (!atoms_ || !connection) return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const uint32_t allDesktops = 0xFFFFFFFF;
    if (!window->isVisible()) {
        // The toolkit merges its own states into this list when it maps the window.
        const uint32_t states[] = {atoms_->sticky, atoms_->skipTaskbar, atoms_->skipPager};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms_->state, XCB_ATOM_ATOM, 32, 3, states);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms_->desktop, XCB_ATOM_CARDINAL, 32, 1,
                            &allDesktops);
    } else {
        // A mapped window asks the window manager.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        auto send = [&](uint32_t type, uint32_t a, uint32_t b, uint32_t c) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = id;
            event.type = type;
            event.data.data32[0] = a;
            event.data.data32[1] = b;
            event.data.data32[2] = c;
            event.data.data32[3] = 1;  // a normal application
            xcb_send_event(connection, 0, root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&event));
        };
        const uint32_t add = 1;
        send(atoms_->state, add, atoms_->sticky, atoms_->skipTaskbar);
        send(atoms_->state, add, atoms_->skipPager, 0);
        send(atoms_->desktop, allDesktops, 1, 0);
    }
    xcb_flush(connection);
}

}  // namespace ambrel
