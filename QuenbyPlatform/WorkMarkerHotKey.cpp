#include "QuenbyPlatform/WorkMarkerHotKey.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/foundation/WakeFd.h"
#include "QuenbyPlatform/X11Connection.h"

namespace quenby::platform {

static_assert(HotKeyChord::shift == ShiftMask && HotKeyChord::control == ControlMask &&
              HotKeyChord::alt == Mod1Mask && HotKeyChord::super == Mod4Mask);

namespace {

const Logger& hotKeyLog() {
    static const Logger logger("markers");
    return logger;
}

// Xlib reports request errors through one process-wide handler. While a grab
// is checked, errors of the checking connection are kept here and every other
// connection's errors go on to the handler that was installed before. One
// trap at a time in the whole process.
class GrabErrorTrap {
public:
    explicit GrabErrorTrap(Display* display) : lock_(mutex()) {
        firstError_.store(0);
        display_.store(display);
        previous_.store(XSetErrorHandler(&record));
    }
    ~GrabErrorTrap() {
        XSetErrorHandler(previous_.load());
        display_.store(nullptr);
    }
    GrabErrorTrap(const GrabErrorTrap&) = delete;
    GrabErrorTrap& operator=(const GrabErrorTrap&) = delete;

    // The first error code seen on the connection, 0 for none. Call after XSync.
    int firstError() const { return firstError_.load(); }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int record(Display* display, XErrorEvent* error) {
        if (display == display_.load()) {
            int none = 0;
            firstError_.compare_exchange_strong(none, error->error_code);
            return 0;
        }
        const auto previous = previous_.load();
        return previous ? previous(display, error) : 0;
    }

    static inline std::atomic<Display*> display_{nullptr};
    static inline std::atomic<int> firstError_{0};
    static inline std::atomic<XErrorHandler> previous_{nullptr};
    std::lock_guard<std::mutex> lock_;
};

// The modifier bit a key with `sym` sets, 0 when no modifier carries it.
unsigned modifierBitOf(Display* d, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0) return 0;
    XModifierKeymap* map = XGetModifierMapping(d);
    if (!map) return 0;
    unsigned bit = 0;
    for (int modifier = 0; modifier < 8 && bit == 0; ++modifier)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[modifier * map->max_keypermod + k] == code) {
                bit = 1u << modifier;
                break;
            }
    XFreeModifiermap(map);
    return bit;
}

struct Grab {
    HotKeyChord chord;
    KeyCode keyCode = 0;
    std::vector<unsigned> masks;  // the chord's modifiers with each lock combination
};

}  // namespace

struct WorkMarkerHotKey::Receiver {
    PressHandler onPress;
};

struct WorkMarkerHotKey::Worker {
    struct Request {
        bool release = false;  // unregister, else register `chord`
        HotKeyChord chord;
        RegistrationHandler done;
    };

    Worker(Scheduler& s, std::weak_ptr<Receiver> r, std::string name, bool wayland)
        : mainThread(s), receiver(std::move(r)), displayName(std::move(name)), waylandSession(wayland) {}

    Scheduler& mainThread;
    const std::weak_ptr<Receiver> receiver;
    const std::string displayName;
    const bool waylandSession;
    const WakeFd wake;  // new requests and the stop

    std::mutex mutex;
    std::deque<Request> requests;
    bool finished = false;  // the thread has ended; requests are answered at once

    // The thread's own.
    std::unique_ptr<X11Connection> connection;
    std::vector<unsigned> lockBits;  // Caps Lock, Num Lock, Scroll Lock as mapped
    std::optional<Grab> current;
    bool held = false;

    // Called on the caller's (main) thread.
    void submit(Request request) {
        {
            std::lock_guard lock(mutex);
            if (!finished) {
                requests.push_back(std::move(request));
                wake.wake();
                return;
            }
        }
        if (!request.release) answer(std::move(request.done), HotKeyRegistration::unavailable);
    }

    void answer(RegistrationHandler done, HotKeyRegistration outcome) {
        if (!done) return;
        mainThread.post([weak = receiver, done = std::move(done), outcome] {
            if (weak.lock()) done(outcome);
        });
    }

    void announcePress() {
        mainThread.post([weak = receiver] {
            auto r = weak.lock();
            if (!r || !r->onPress) return;
            const auto handler = r->onPress;  // it may replace itself
            handler();
        });
    }

    // Ends the thread's service: what is queued now and asked later fails.
    void finish() {
        std::deque<Request> left;
        {
            std::lock_guard lock(mutex);
            finished = true;
            left.swap(requests);
        }
        for (auto& r : left)
            if (!r.release) answer(std::move(r.done), HotKeyRegistration::unavailable);
        current.reset();
        connection.reset();
    }

    Display* display() const { return connection->display(); }

    std::vector<unsigned> masksFor(unsigned modifiers) const {
        std::vector<unsigned> masks{modifiers};
        for (unsigned bit : lockBits) {
            if (bit & modifiers) continue;  // already part of the chord
            const size_t n = masks.size();
            for (size_t i = 0; i < n; ++i) masks.push_back(masks[i] | bit);
        }
        return masks;
    }

    void ungrab(const Grab& grab) {
        for (unsigned mask : grab.masks) XUngrabKey(display(), grab.keyCode, mask, connection->root());
    }

    HotKeyRegistration grab(const HotKeyChord& chord) {
        if (current && current->chord == chord) {
            held = false;
            return HotKeyRegistration::registered;
        }
        Grab next{chord, XKeysymToKeycode(display(), chord.keySym), masksFor(chord.modifiers)};
        if (next.keyCode == 0) return HotKeyRegistration::invalidKey;
        int error = 0;
        {
            GrabErrorTrap trap(display());
            for (unsigned mask : next.masks)
                XGrabKey(display(), next.keyCode, mask, connection->root(), False, GrabModeAsync, GrabModeAsync);
            XSync(display(), False);
            error = trap.firstError();
            if (error != 0) {
                // Give back the combinations that did succeed; the old chord stays.
                ungrab(next);
                XSync(display(), False);
            }
        }
        if (error == BadAccess) return HotKeyRegistration::taken;
        if (error != 0) {
            hotKeyLog().error("the hot key could not be grabbed: X error " + std::to_string(error));
            return HotKeyRegistration::invalidKey;
        }
        if (current) ungrab(*current);
        XFlush(display());
        current = std::move(next);
        held = false;
        return HotKeyRegistration::registered;
    }

    void handle(XEvent& event) {
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            return;
        }
        if (!current || (event.type != KeyPress && event.type != KeyRelease)) return;
        if (event.xkey.keycode != current->keyCode) return;  // other keys during the grab
        if (event.type == KeyRelease) {
            held = false;
        } else if (!held) {
            held = true;
            announcePress();
        }
    }

    void drainEvents() {
        while (XPending(display()) > 0) {
            XEvent event;
            XNextEvent(display(), &event);
            handle(event);
        }
    }

    void serve(Request& request) {
        // Key events the server sent before this request count under the old chord.
        XSync(display(), False);
        drainEvents();
        if (request.release) {
            if (current) {
                ungrab(*current);
                XFlush(display());
            }
            current.reset();
            held = false;
            return;
        }
        answer(std::move(request.done), grab(request.chord));
    }

    bool open() {
        if (waylandSession) {
            hotKeyLog().notice("no hot key: a Wayland session");
            return false;
        }
        if (wake.fd() < 0) {
            hotKeyLog().error("no hot key: no event descriptor");
            return false;
        }
        connection = X11Connection::open(displayName.empty() ? nullptr : displayName.c_str());
        if (!connection) {
            hotKeyLog().notice("no hot key: no X display");
            return false;
        }
        // Without it a held key arrives as release and press pairs.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display(), True, &supported);
        if (!supported) hotKeyLog().notice("the X server cannot hide auto-repeat releases");
        lockBits.clear();
        for (unsigned bit : {static_cast<unsigned>(LockMask), modifierBitOf(display(), XK_Num_Lock),
                             modifierBitOf(display(), XK_Scroll_Lock)}) {
            if (bit != 0 && std::find(lockBits.begin(), lockBits.end(), bit) == lockBits.end())
                lockBits.push_back(bit);
        }
        return true;
    }

    void run(std::stop_token stop) {
        if (!open()) {
            finish();
            return;
        }
        pollfd fds[2] = {{ConnectionNumber(display()), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
        while (!stop.stop_requested()) {
            drainEvents();
            std::deque<Request> batch;
            {
                std::lock_guard lock(mutex);
                batch.swap(requests);
            }
            for (auto& request : batch) {
                if (stop.stop_requested()) break;
                serve(request);
            }
            if (stop.stop_requested()) break;
            if (!batch.empty() || XPending(display()) > 0) continue;
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
            if (fds[1].revents & POLLIN) wake.drain();
            if (fds[0].revents & (POLLERR | POLLHUP)) {
                hotKeyLog().error("the display connection of the hot key closed");
                break;
            }
        }
        finish();
    }
};

WorkMarkerHotKey::WorkMarkerHotKey(Scheduler& mainThread, std::string displayName)
    : receiver_(std::make_shared<Receiver>()) {
    const char* sessionType = std::getenv("XDG_SESSION_TYPE");
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const bool wayland = (sessionType && std::string_view(sessionType) == "wayland") ||
                         (waylandDisplay && *waylandDisplay);
    worker_ = std::make_unique<Worker>(mainThread, receiver_, std::move(displayName), wayland);
    thread_ = std::jthread([worker = worker_.get()](std::stop_token stop) { worker->run(stop); });
}

WorkMarkerHotKey::~WorkMarkerHotKey() {
    receiver_.reset();  // outcomes and presses still queued on the main thread are dropped
    thread_.request_stop();
    worker_->wake.wake();
    if (thread_.joinable()) thread_.join();
}

void WorkMarkerHotKey::setOnPress(PressHandler handler) { receiver_->onPress = std::move(handler); }

void WorkMarkerHotKey::registerChord(HotKeyChord chord, RegistrationHandler done) {
    worker_->submit({false, chord, std::move(done)});
}

void WorkMarkerHotKey::unregister() { worker_->submit({true, {}, {}}); }

}  // namespace quenby::platform
