#include "QuenbyPlatform/X11DesktopActivityProbe.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/sync.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include "QuenbyCore/foundation/Log.h"
#include "QuenbyPlatform/X11Connection.h"
#include "QuenbyPlatform/X11Displays.h"

namespace quenby::platform {

namespace {
bool isSet(const char* value) { return value && *value; }

int64_t milliseconds(const XSyncValue& v) {
    return (static_cast<int64_t>(XSyncValueHigh32(v)) << 32) | static_cast<int64_t>(XSyncValueLow32(v));
}

XSyncValue syncValue(int64_t ms) {
    XSyncValue v;
    XSyncIntsToValue(&v, static_cast<unsigned int>(ms & 0xffffffff), static_cast<int>(ms >> 32));
    return v;
}

XSyncAlarm makeAlarm(Display* d, XSyncCounter counter, XSyncTestType test, int64_t ms) {
    XSyncAlarmAttributes attributes{};
    attributes.trigger.counter = counter;
    attributes.trigger.value_type = XSyncAbsolute;
    attributes.trigger.test_type = test;
    attributes.trigger.wait_value = syncValue(ms);
    XSyncIntToValue(&attributes.delta, 0);
    attributes.events = True;
    return XSyncCreateAlarm(
        d, XSyncCACounter | XSyncCAValueType | XSyncCATestType | XSyncCAValue | XSyncCADelta | XSyncCAEvents,
        &attributes);
}

const Logger& log() {
    static const Logger logger("delivery");
    return logger;
}
}  // namespace

struct X11DesktopActivityProbe::IdleWatch {
    double seconds = 0;
    IdleObserver observer;
    bool toldIdle = false;  // the reading thread's alone
    std::atomic<bool> removed = false;
};

bool X11DesktopActivityProbe::sessionUsesX11(const char* display, const char* waylandDisplay,
                                             const char* sessionType) {
    if (!isSet(display)) return false;
    if (isSet(waylandDisplay)) return false;
    return !(isSet(sessionType) && std::string_view(sessionType) == "wayland");
}

bool X11DesktopActivityProbe::sessionUsesX11() {
    return sessionUsesX11(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
}

X11DesktopActivityProbe::X11DesktopActivityProbe(Workspace& workspace, Options options)
    : workspace_(workspace), options_(options) {
    if (!options_.x11Session) return;
    displays_ = X11Displays::open();
    events_ = X11Connection::open();
    if (!displays_ || !events_ || wake_.fd() < 0) {
        displays_.reset();
        return;
    }
    activationToken_ = workspace_.addActivationObserver([this](const RunningApplication& app) {
        std::lock_guard lock(mutex_);
        frontmost_ = app.bundleIdentifier;
    });
    // The first answers are there before anyone asks; the thread keeps them fresh.
    if (!options_.pollIdleTime && followIdleAlarms()) {
        settle();
    } else {
        pollIdle();
    }
    readDisplays();
    readFrontmost();
    reader_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

X11DesktopActivityProbe::X11DesktopActivityProbe(Workspace& workspace)
    : X11DesktopActivityProbe(workspace, Options{}) {}

X11DesktopActivityProbe::~X11DesktopActivityProbe() {
    if (activationToken_) workspace_.removeActivationObserver(activationToken_);
    reader_.request_stop();
    wake_.wake();
    if (reader_.joinable()) reader_.join();
}

bool X11DesktopActivityProbe::followIdleAlarms() {
    Display* d = events_->display();
    int errorBase = 0, major = 0, minor = 0;
    if (!XSyncQueryExtension(d, &syncEventBase_, &errorBase) || !XSyncInitialize(d, &major, &minor)) return false;
    int count = 0;
    XSyncSystemCounter* counters = XSyncListSystemCounters(d, &count);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(counters[i].name, "IDLETIME") == 0) idleCounter_ = counters[i].counter;
    }
    if (counters) XSyncFreeSystemCounterList(counters);
    if (!idleCounter_) return false;
    const auto settleMs = static_cast<int64_t>(std::ceil(options_.refreshSeconds * 1000));
    // Both stay armed: each fires once per stretch of input and of quiet.
    settleAlarm_ = makeAlarm(d, idleCounter_, XSyncPositiveComparison, settleMs);
    inputAlarm_ = makeAlarm(d, idleCounter_, XSyncNegativeTransition, settleMs);

    int randrErrorBase = 0;
    if (XRRQueryExtension(d, &randrEventBase_, &randrErrorBase)) {
        XRRSelectInput(d, events_->root(),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    } else {
        randrEventBase_ = -1;
    }
    activeWindowAtom_ = events_->atom("_NET_ACTIVE_WINDOW");
    XSelectInput(d, events_->root(), PropertyChangeMask);
    XFlush(d);
    return true;
}

void X11DesktopActivityProbe::settle() {
    XSyncValue value;
    if (!XSyncQueryCounter(events_->display(), idleCounter_, &value)) {
        std::lock_guard lock(mutex_);
        idle_.reset();
        return;
    }
    const auto readAt = std::chrono::steady_clock::now();
    const double idle = static_cast<double>(milliseconds(value)) / 1000.0;
    // Input came since the alarm (or goes on at the start): wait for the next quiet stretch.
    const bool inputGoesOn = idle < options_.refreshSeconds;
    if (inputGoesOn && idleCounter_) armSettleAlarm();
    std::lock_guard lock(mutex_);
    idle_ = idle;
    idleReadAt_ = readAt;
    inputGoesOn_ = inputGoesOn;
}

void X11DesktopActivityProbe::armSettleAlarm() {
    // Changing an alarm makes it active again; a comparison already true fires at once.
    XSyncAlarmAttributes attributes{};
    attributes.trigger.wait_value = syncValue(static_cast<int64_t>(std::ceil(options_.refreshSeconds * 1000)));
    XSyncChangeAlarm(events_->display(), settleAlarm_, XSyncCAValue, &attributes);
    XFlush(events_->display());
}

void X11DesktopActivityProbe::drainEvents() {
    Display* d = events_->display();
    bool settleFired = false;
    bool inputCame = false;
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == syncEventBase_ + XSyncAlarmNotify) {
            const auto* alarm = reinterpret_cast<const XSyncAlarmNotifyEvent*>(&e);
            if (alarm->alarm == settleAlarm_) settleFired = true;
            if (alarm->alarm == inputAlarm_) inputCame = true;
        } else if (randrEventBase_ >= 0 &&
                   (e.type == randrEventBase_ + RRScreenChangeNotify || e.type == randrEventBase_ + RRNotify)) {
            XRRUpdateConfiguration(&e);
            displaysDirty_ = true;
        } else if (e.type == PropertyNotify && e.xproperty.atom == activeWindowAtom_) {
            frontmostDirty_ = true;
        }
    }
    if (inputCame) {
        // Quiet again later: the settle alarm says when, and the exact time follows.
        armSettleAlarm();
        std::lock_guard lock(mutex_);
        idle_ = 0.0;
        idleReadAt_ = std::chrono::steady_clock::now();
        inputGoesOn_ = true;
    } else if (settleFired) {
        settle();
    }
}

void X11DesktopActivityProbe::pollIdle() {
    const auto idle = displays_->secondsSinceLastInput();
    const auto readAt = std::chrono::steady_clock::now();
    idlePolledAt_ = readAt;
    std::lock_guard lock(mutex_);
    idle_ = idle;
    idleReadAt_ = readAt;
    inputGoesOn_ = false;
}

void X11DesktopActivityProbe::readDisplays() {
    displaysDirty_ = false;
    displaysReadAt_ = std::chrono::steady_clock::now();
    // A failed output query is unknown, not "no mirroring".
    std::optional<bool> mirroring;
    if (displays_->onlineDisplays()) mirroring = displays_->hasMirroredDisplays();
    std::lock_guard lock(mutex_);
    mirroring_ = mirroring;
}

void X11DesktopActivityProbe::readFrontmost() {
    frontmostDirty_ = false;
    const auto front = workspace_.frontmostApplication();
    std::lock_guard lock(mutex_);
    frontmost_ = front ? front->bundleIdentifier : std::nullopt;
}

void X11DesktopActivityProbe::run(std::stop_token stop) {
    // Named, so that whoever counts the program's wake-ups can tell this thread apart.
    pthread_setname_np(pthread_self(), threadName);
    const bool alarms = followsIdleAlarms();
    const auto period = std::chrono::duration<double>(options_.refreshSeconds);
    while (!stop.stop_requested()) {
        try {
            if (alarms) {
                drainEvents();
            } else if (std::chrono::steady_clock::now() - idlePolledAt_ >= period) {
                pollIdle();
                frontmostDirty_ = true;
            }
            const bool displaysDue =
                (!alarms || randrEventBase_ < 0) &&
                std::chrono::duration<double>(std::chrono::steady_clock::now() - *displaysReadAt_).count() >=
                    options_.displaysRefreshSeconds;
            if (displaysDirty_ || displaysDue) readDisplays();
            if (frontmostDirty_) readFrontmost();
        } catch (const std::exception& e) {
            // The last answers stay; the next event or period tries again.
            log().error(std::string("Desktop activity could not be read: ") + e.what());
        }
        int timeout = publish();
        if (!alarms) {
            const auto untilPoll = std::chrono::ceil<std::chrono::milliseconds>(
                                       idlePolledAt_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period) -
                                       std::chrono::steady_clock::now())
                                       .count();
            const int pollMs = static_cast<int>(std::max<int64_t>(0, untilPoll));
            timeout = timeout < 0 ? pollMs : std::min(timeout, pollMs);
        }
        // The server went away: the last answers stay, and the program ends.
        if (events_->lost()) {
            log().error("The X server went away; desktop activity is no longer read");
            break;
        }
        pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {events_->fd(), POLLIN, 0}};
        ::poll(fds, alarms ? 2 : 1, timeout);
        wake_.drain();
    }
}

std::optional<double> X11DesktopActivityProbe::idleAt(SteadyTime at) const {
    std::lock_guard lock(mutex_);
    if (!idle_) return std::nullopt;
    if (inputGoesOn_) return 0.0;
    const std::chrono::duration<double> since = at - idleReadAt_;
    return *idle_ + std::max(0.0, since.count());
}

int X11DesktopActivityProbe::publish() {
    std::vector<std::shared_ptr<IdleWatch>> watches;
    {
        std::lock_guard lock(observerMutex_);
        for (const auto& [token, watch] : observers_) watches.push_back(watch);
    }
    if (watches.empty()) return -1;
    const auto now = std::chrono::steady_clock::now();
    const std::optional<double> idle = idleAt(now);
    std::optional<double> nextDue;
    std::lock_guard calling(callMutex_);
    for (const auto& watch : watches) {
        const bool isIdle = idle && *idle >= watch->seconds;
        if (isIdle != watch->toldIdle && !watch->removed) {
            watch->toldIdle = isIdle;
            watch->observer(isIdle);
        }
        if (!isIdle && idle) {
            const double due = watch->seconds - *idle;
            if (!nextDue || due < *nextDue) nextDue = due;
        }
    }
    // While input goes on the answer stays 0 and the settle alarm comes first.
    bool exact = false;
    {
        std::lock_guard lock(mutex_);
        exact = idle_ && !inputGoesOn_;
    }
    if (!nextDue || !exact) return -1;
    return static_cast<int>(std::ceil(std::max(0.0, *nextDue) * 1000));
}

DesktopActivityProbe::IdleObserverToken X11DesktopActivityProbe::addIdleObserver(double idleSeconds,
                                                                                  IdleObserver observer) {
    IdleObserverToken token = 0;
    {
        std::lock_guard lock(observerMutex_);
        token = nextObserver_++;
        auto watch = std::make_shared<IdleWatch>();
        watch->seconds = idleSeconds;
        watch->observer = std::move(observer);
        observers_.emplace(token, std::move(watch));
    }
    wake_.wake();  // the thread works out when this one is due
    return token;
}

void X11DesktopActivityProbe::removeIdleObserver(IdleObserverToken token) {
    {
        std::lock_guard lock(observerMutex_);
        const auto found = observers_.find(token);
        if (found == observers_.end()) return;
        found->second->removed = true;
        observers_.erase(found);
    }
    std::lock_guard waitForCall(callMutex_);
}

std::optional<double> X11DesktopActivityProbe::secondsSinceLastInput() const {
    return idleAt(std::chrono::steady_clock::now());
}

std::optional<bool> X11DesktopActivityProbe::displayMirroring() const {
    std::lock_guard lock(mutex_);
    return mirroring_;
}

std::optional<std::string> X11DesktopActivityProbe::frontmostBundleIdentifier() const {
    std::lock_guard lock(mutex_);
    return frontmost_;
}

}  // namespace quenby::platform
