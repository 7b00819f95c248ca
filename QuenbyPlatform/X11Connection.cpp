#include "QuenbyPlatform/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <forward_list>
#include <mutex>

namespace quenby::platform {

namespace {
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Never destroyed: a connection may break while the process ends.
std::mutex& lossMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::function<void()>& lossHandler() {
    static auto* handler = new std::function<void()>;
    return *handler;
}

// Xlib's process-wide handler (the default one, and the toolkit's, print and
// end the process). Xlib calls the display's exit handler right after it.
int onIOError(Display*) { return 0; }

// The display's exit handler: returning leaves the display unusable, every
// later request on it failing at once, instead of calling exit().
void onIOErrorExit(Display* d, void* flag) {
    // Xlib took the display's user lock for the exit it expected: released,
    // or every other thread touching the display (closing it too) waits for ever.
    XUnlockDisplay(d);
    // Said once per connection.
    if (static_cast<std::atomic<bool>*>(flag)->exchange(true)) return;
    std::function<void()> handler;
    {
        std::lock_guard lock(lossMutex());
        handler = lossHandler();
    }
    if (handler) handler();
}

void takeIOErrors(Display* d, std::atomic<bool>* flag) {
    // Set again on each connection: the toolkit installs its own once it starts.
    XSetIOErrorHandler(onIOError);
    XSetIOErrorExitHandler(d, onIOErrorExit, flag);
}
}  // namespace

std::unique_ptr<X11Connection> X11Connection::open(const char* displayName) {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(ignoreErrors);
    });
    Display* d = XOpenDisplay(displayName);
    if (!d) return nullptr;
    std::unique_ptr<X11Connection> connection(new X11Connection(d));
    takeIOErrors(d, &connection->lost_);
    return connection;
}

void X11Connection::reportLossOf(Display* display) {
    if (!display) return;
    // Never freed, and reachable: Xlib may report the loss while the display
    // is closed at exit, after it dropped its own pointer to the flag.
    static auto* flags = new std::forward_list<std::atomic<bool>>;
    std::atomic<bool>* flag = nullptr;
    {
        std::lock_guard lock(lossMutex());
        flag = &flags->emplace_front(false);
    }
    takeIOErrors(display, flag);
}

void X11Connection::setServerLossHandler(std::function<void()> handler) {
    std::lock_guard lock(lossMutex());
    lossHandler() = std::move(handler);
}

X11Connection::~X11Connection() {
    if (display_) XCloseDisplay(display_);
}

XID X11Connection::root() const { return DefaultRootWindow(display_); }
int X11Connection::fd() const { return ConnectionNumber(display_); }
unsigned long X11Connection::atom(const char* name) const { return XInternAtom(display_, name, False); }

namespace {
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;
    ~Property() {
        if (data) XFree(data);
    }
};

bool readProperty(Display* d, XID w, Atom name, Atom wanted, Property& p) {
    unsigned long after = 0;
    if (XGetWindowProperty(d, w, name, 0, 1 << 16, False, wanted, &p.type, &p.format, &p.count, &after, &p.data) !=
        Success)
        return false;
    return p.data && p.type != None;
}
}  // namespace

std::optional<XID> X11Connection::windowProperty(XID window, const char* name) const {
    Property p;
    if (!readProperty(display_, window, atom(name), XA_WINDOW, p) || p.format != 32 || p.count < 1) return std::nullopt;
    const XID w = reinterpret_cast<unsigned long*>(p.data)[0];
    if (w == 0) return std::nullopt;
    return w;
}

std::vector<XID> X11Connection::windowListProperty(XID window, const char* name) const {
    Property p;
    if (!readProperty(display_, window, atom(name), XA_WINDOW, p) || p.format != 32) return {};
    const auto* list = reinterpret_cast<unsigned long*>(p.data);
    return std::vector<XID>(list, list + p.count);
}

std::optional<uint32_t> X11Connection::cardinalProperty(XID window, const char* name) const {
    Property p;
    if (!readProperty(display_, window, atom(name), XA_CARDINAL, p) || p.format != 32 || p.count < 1)
        return std::nullopt;
    return static_cast<uint32_t>(reinterpret_cast<unsigned long*>(p.data)[0]);
}

std::optional<std::string> X11Connection::textProperty(XID window, const char* name) const {
    Property p;
    if (!readProperty(display_, window, atom(name), AnyPropertyType, p) || p.format != 8) return std::nullopt;
    if (p.type != atom("UTF8_STRING") && p.type != XA_STRING) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(p.data), p.count);
}

std::optional<std::pair<std::string, std::string>> X11Connection::windowClass(XID window) const {
    XClassHint hint{};
    if (!XGetClassHint(display_, window, &hint)) return std::nullopt;
    std::pair<std::string, std::string> out{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return out;
}

}  // namespace quenby::platform
