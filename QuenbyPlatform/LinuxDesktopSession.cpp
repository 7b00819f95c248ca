#include "QuenbyPlatform/LinuxDesktopSession.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "QuenbyCore/foundation/WakeFd.h"
#include "QuenbyPlatform/X11DisplayPower.h"

namespace quenby::platform {

LinuxDesktopSession::LinuxDesktopSession(std::unique_ptr<X11Displays> displays, std::optional<std::string> sessionId,
                                         double displayPollSeconds)
    : displays_(std::move(displays)), pollSeconds_(displayPollSeconds) {
    logind_ = std::make_unique<LogindSessionMonitor>([this](DesktopSessionChange c) { deliver(c); },
                                                     std::move(sessionId));
    logind_->waitUntilReady();
    if (displays_) power_ = X11DisplayPower::open();
    if (displays_) online_ = displays_->onlineDisplays();
    if (displays_) poller_ = std::jthread([this](std::stop_token stop) { watchDisplays(stop); });
}

LinuxDesktopSession::~LinuxDesktopSession() {
    poller_.request_stop();
    if (poller_.joinable()) poller_.join();
    logind_.reset();
}

std::optional<LoginSessionState> LinuxDesktopSession::loginSession() const {
    if (!logind_->hasSession()) return LoginSessionState{true, true};
    return logind_->state();
}

std::optional<std::vector<DisplayState>> LinuxDesktopSession::onlineDisplays() const {
    std::lock_guard lock(displaysMutex_);
    return online_;
}

DesktopSession::ObserverToken LinuxDesktopSession::addObserver(Observer observer) {
    std::lock_guard lock(observerMutex_);
    const auto token = nextToken_++;
    observers_.emplace(token, std::make_shared<Observer>(std::move(observer)));
    return token;
}

void LinuxDesktopSession::removeObserver(ObserverToken token) {
    {
        std::lock_guard lock(observerMutex_);
        observers_.erase(token);
    }
    // Wait for a delivery in progress, so the observer is not called after this returns.
    std::lock_guard wait(deliverMutex_);
}

void LinuxDesktopSession::deliver(DesktopSessionChange change) {
    std::lock_guard order(deliverMutex_);
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard lock(observerMutex_);
        for (const auto& [t, o] : observers_) observers.push_back(o);
    }
    for (const auto& o : observers) (*o)(change);
}

std::optional<DesktopSessionChange> LinuxDesktopSession::readDisplays(std::optional<bool> asleep, bool& wasAsleep) {
    auto online = displays_->onlineDisplays();
    // The outputs' reading carries the power level as it found it.
    const bool now = asleep.value_or(displays_->displaysAsleep());
    bool configurationChanged;
    {
        std::lock_guard displaysLock(displaysMutex_);
        configurationChanged = online != online_ && now == wasAsleep;
        online_ = std::move(online);
    }
    if (now != wasAsleep) {
        wasAsleep = now;
        return now ? DesktopSessionChange::displaysDidSleep : DesktopSessionChange::displaysDidWake;
    }
    if (configurationChanged) return DesktopSessionChange::displayConfigurationChanged;
    return std::nullopt;
}

void LinuxDesktopSession::watchDisplays(std::stop_token stop) {
    // Named, so that whoever counts the program's wake-ups can tell this thread apart.
    pthread_setname_np(pthread_self(), threadName);
    const WakeFd wake(stop);
    X11DisplayPower* power = power_.get();
    // Without a connection of its own (or without XRandR's events) the
    // outputs are read on every period, as the power level is.
    const bool outputEvents = power && power->followsOutputChanges();
    const bool powerLevels = !power || power->hasPowerLevels();
    bool asleep = power ? power->displaysAsleep() : displays_->displaysAsleep();
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pollSeconds_));
    auto powerReadAt = Clock::now();
    while (!stop.stop_requested()) {
        // A lost server's descriptor stays readable: polling it again would spin.
        if (power && power->lost()) return;
        int timeoutMs = -1;
        if (powerLevels || !outputEvents) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(powerReadAt + period - Clock::now()).count();
            timeoutMs = static_cast<int>(std::max<int64_t>(0, left));
        }
        pollfd fds[2] = {{wake.fd(), POLLIN, 0}, {outputEvents ? power->fd() : -1, POLLIN, 0}};
        ::poll(fds, outputEvents ? 2 : 1, timeoutMs);
        if (stop.stop_requested()) return;

        std::optional<bool> level;
        const bool periodOver = Clock::now() >= powerReadAt + period;
        if (periodOver && (powerLevels || !outputEvents)) {
            powerReadAt = Clock::now();
            level = power ? power->displaysAsleep() : displays_->displaysAsleep();
        }
        // Taken after the power read, which may have queued events meanwhile.
        const bool outputsChanged = outputEvents ? power->takeOutputChanges() : level.has_value();
        std::optional<DesktopSessionChange> change;
        if (outputsChanged) {
            change = readDisplays(level, asleep);
        } else if (level && *level != asleep) {
            // Only the power level moved: the outputs are as last read.
            {
                std::lock_guard displaysLock(displaysMutex_);
                if (online_)
                    for (auto& display : *online_) display.asleep = *level;
            }
            asleep = *level;
            change = *level ? DesktopSessionChange::displaysDidSleep : DesktopSessionChange::displaysDidWake;
        }
        if (change) deliver(*change);
    }
}

}  // namespace quenby::platform
