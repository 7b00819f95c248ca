#include "QuenbyPlatform/LogindSessionMonitor.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/foundation/WakeFd.h"
#include "QuenbyPlatform/SdBusWait.h"

namespace quenby::platform {

namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";

const Logger& logger() {
    static const Logger l("energy");
    return l;
}

struct BusError {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&e); }
    std::string text(int r) const {
        if (e.message) return e.message;
        return std::string("error ") + std::to_string(-r);
    }
};

std::optional<std::string> sessionPath(sd_bus* bus, const std::optional<std::string>& id, std::string& why) {
    auto lookup = [&](const char* method, const char* sig, auto arg) -> std::optional<std::string> {
        BusError err;
        sd_bus_message* reply = nullptr;
        int r = sd_bus_call_method(bus, kService, kManagerPath, kManager, method, &err.e, &reply, sig, arg);
        if (r < 0) {
            why = err.text(r);
            return std::nullopt;
        }
        const char* path = nullptr;
        r = sd_bus_message_read(reply, "o", &path);
        std::optional<std::string> out;
        if (r >= 0 && path) out = path;
        sd_bus_message_unref(reply);
        return out;
    };
    std::optional<std::string> path;
    if (id && !id->empty()) path = lookup("GetSession", "s", id->c_str());
    if (!path) path = lookup("GetSessionByPID", "u", static_cast<uint32_t>(::getpid()));
    return path;
}

}  // namespace

struct LogindSessionMonitor::Bus {
    sd_bus* bus = nullptr;
    std::vector<sd_bus_slot*> slots;
    ~Bus() {
        for (auto* s : slots) sd_bus_slot_unref(s);
        if (bus) sd_bus_flush_close_unref(bus);
    }
};

LogindSessionMonitor::LogindSessionMonitor(Listener listener, std::optional<std::string> sessionId)
    : listener_(std::move(listener)), requestedSession_(std::move(sessionId)) {
    if (!requestedSession_) {
        if (const char* v = std::getenv("XDG_SESSION_ID")) requestedSession_ = std::string(v);
    }
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

LogindSessionMonitor::~LogindSessionMonitor() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

bool LogindSessionMonitor::hasSession() const {
    std::lock_guard lock(mutex_);
    return hasSession_;
}

std::string LogindSessionMonitor::reason() const {
    std::lock_guard lock(mutex_);
    return reason_;
}

LoginSessionState LogindSessionMonitor::state() const {
    std::lock_guard lock(mutex_);
    LoginSessionState s;
    if (!hasSession_) return s;
    s.onConsole = active_;
    // "closing" is a session on its way out; "online" and "active" are logged in.
    s.loginDone = !sessionState_.empty() && sessionState_ != "closing";
    return s;
}

bool LogindSessionMonitor::isLocked() const {
    std::lock_guard lock(mutex_);
    return locked_;
}

void LogindSessionMonitor::waitUntilReady() const {
    std::unique_lock lock(mutex_);
    readyChanged_.wait(lock, [this] { return ready_; });
}

void LogindSessionMonitor::run(std::stop_token stop) {
    // The stop request wakes the wait below, which otherwise sleeps until the bus speaks.
    const WakeFd wake(stop);
    Bus bus;
    std::string path;
    auto finishSetup = [&](bool found, std::string why) {
        std::lock_guard lock(mutex_);
        hasSession_ = found;
        reason_ = std::move(why);
        ready_ = true;
        readyChanged_.notify_all();
    };

    int r = sd_bus_open_system(&bus.bus);
    if (r < 0) {
        logger().notice("No system bus; session changes are not observed");
        finishSetup(false, "system bus unavailable");
        return;
    }
    std::string why;
    auto found = sessionPath(bus.bus, requestedSession_, why);
    if (!found) {
        logger().notice("No logind session; availability is not gated by the session: " + privateValue(why));
        finishSetup(false, "no logind session: " + why);
        return;
    }
    path = *found;
    {
        // GetSession may hand out a path for an id that has no object behind it.
        BusError err;
        int value = 0;
        int r2 = sd_bus_get_property_trivial(bus.bus, kService, path.c_str(), kSession, "Active", &err.e, 'b', &value);
        if (r2 < 0) {
            logger().notice("No logind session; availability is not gated by the session: " + privateValue(err.text(r2)));
            finishSetup(false, "no logind session: " + err.text(r2));
            return;
        }
    }

    auto readBool = [&](const char* name, bool& out) {
        BusError err;
        int value = 0;
        if (sd_bus_get_property_trivial(bus.bus, kService, path.c_str(), kSession, name, &err.e, 'b', &value) >= 0)
            out = value != 0;
    };
    auto readState = [&](std::string& out) {
        BusError err;
        char* value = nullptr;
        if (sd_bus_get_property_string(bus.bus, kService, path.c_str(), kSession, "State", &err.e, &value) >= 0 &&
            value) {
            out = value;
            std::free(value);
        }
    };
    {
        bool active = false, locked = false;
        std::string state;
        readBool("Active", active);
        readBool("LockedHint", locked);
        readState(state);
        std::lock_guard lock(mutex_);
        active_ = active;
        locked_ = locked;
        sessionState_ = state;
    }

    // Changes are collected while the bus is processed and delivered after,
    // outside the lock.
    std::vector<DesktopSessionChange> pending;
    struct Context {
        LogindSessionMonitor* self;
        std::vector<DesktopSessionChange>* pending;
        std::function<void(std::string&)> readState;
    } ctx{this, &pending, readState};

    auto setLocked = [](Context* c, bool locked) {
        std::lock_guard lock(c->self->mutex_);
        if (c->self->locked_ == locked) return;
        c->self->locked_ = locked;
        c->pending->push_back(locked ? DesktopSessionChange::screenLocked : DesktopSessionChange::screenUnlocked);
    };

    sd_bus_slot* slot = nullptr;
    auto onSleep = [](sd_bus_message* m, void* userdata, sd_bus_error*) -> int {
        auto* c = static_cast<Context*>(userdata);
        int starting = 0;
        if (sd_bus_message_read(m, "b", &starting) >= 0)
            c->pending->push_back(starting ? DesktopSessionChange::willSleep : DesktopSessionChange::didWake);
        return 0;
    };
    if (sd_bus_match_signal(bus.bus, &slot, kService, kManagerPath, kManager, "PrepareForSleep", onSleep, &ctx) >= 0)
        bus.slots.push_back(slot);

    struct LockContext {
        Context* ctx;
        bool locked;
        void (*set)(Context*, bool);
    };
    static constexpr auto onLockSignal = [](sd_bus_message*, void* userdata, sd_bus_error*) -> int {
        auto* lc = static_cast<LockContext*>(userdata);
        lc->set(lc->ctx, lc->locked);
        return 0;
    };
    LockContext lockCtx{&ctx, true, setLocked};
    LockContext unlockCtx{&ctx, false, setLocked};
    if (sd_bus_match_signal(bus.bus, &slot, kService, path.c_str(), kSession, "Lock", onLockSignal, &lockCtx) >= 0)
        bus.slots.push_back(slot);
    if (sd_bus_match_signal(bus.bus, &slot, kService, path.c_str(), kSession, "Unlock", onLockSignal, &unlockCtx) >= 0)
        bus.slots.push_back(slot);

    struct PropsContext {
        Context* ctx;
        void (*setLocked)(Context*, bool);
    } propsCtx{&ctx, setLocked};
    auto onProps = [](sd_bus_message* m, void* userdata, sd_bus_error*) -> int {
        auto* pc = static_cast<PropsContext*>(userdata);
        auto* self = pc->ctx->self;
        const char* iface = nullptr;
        if (sd_bus_message_read(m, "s", &iface) < 0 || !iface || std::string(iface) != kSession) return 0;
        if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* name = nullptr;
            if (sd_bus_message_read(m, "s", &name) < 0 || !name) return 0;
            const std::string key = name;
            if (key == "Active" || key == "LockedHint") {
                int value = 0;
                if (sd_bus_message_read(m, "v", "b", &value) < 0) return 0;
                if (key == "LockedHint") {
                    pc->setLocked(pc->ctx, value != 0);
                } else {
                    std::lock_guard lock(self->mutex_);
                    if (self->active_ != (value != 0)) {
                        self->active_ = value != 0;
                        pc->ctx->pending->push_back(value ? DesktopSessionChange::sessionDidBecomeActive
                                                          : DesktopSessionChange::sessionDidResignActive);
                    }
                }
            } else if (key == "State") {
                const char* s = nullptr;
                if (sd_bus_message_read(m, "v", "s", &s) < 0) return 0;
                std::lock_guard lock(self->mutex_);
                self->sessionState_ = s ? s : "";
            } else {
                if (sd_bus_message_skip(m, "v") < 0) return 0;
            }
            sd_bus_message_exit_container(m);
        }
        return 0;
    };
    if (sd_bus_match_signal(bus.bus, &slot, kService, path.c_str(), "org.freedesktop.DBus.Properties",
                            "PropertiesChanged", onProps, &propsCtx) >= 0)
        bus.slots.push_back(slot);

    finishSetup(true, {});

    while (!stop.stop_requested()) {
        r = sd_bus_process(bus.bus, nullptr);
        if (r < 0) {
            logger().error("Lost the system bus; session changes are no longer observed");
            break;
        }
        if (!pending.empty()) {
            auto changes = std::move(pending);
            pending.clear();
            for (auto c : changes)
                if (listener_) listener_(c);
            continue;
        }
        if (r > 0) continue;
        waitForBus(bus.bus, wake.fd());
    }
}

}  // namespace quenby::platform
