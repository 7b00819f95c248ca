#include "QuenbyPlatform/LinuxDesktopSession.h"

#include <condition_variable>
#include <vector>

namespace quenby::platform {

LinuxDesktopSession::LinuxDesktopSession(std::unique_ptr<X11Displays> displays, std::optional<std::string> sessionId,
                                         double displayPollSeconds)
    : displays_(std::move(displays)), pollSeconds_(displayPollSeconds) {
    logind_ = std::make_unique<LogindSessionMonitor>([this](DesktopSessionChange c) { deliver(c); },
                                                     std::move(sessionId));
    logind_->waitUntilReady();
    if (displays_) online_ = displays_->onlineDisplays();
    if (displays_) poller_ = std::jthread([this](std::stop_token stop) { pollDisplays(stop); });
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

void LinuxDesktopSession::pollDisplays(std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    bool asleep = displays_->displaysAsleep();
    std::unique_lock lock(m);
    while (!cv.wait_for(lock, stop, std::chrono::duration<double>(pollSeconds_), [] { return false; })) {
        if (stop.stop_requested()) return;
        auto online = displays_->onlineDisplays();
        const bool now = displays_->displaysAsleep();
        bool configurationChanged;
        {
            std::lock_guard displaysLock(displaysMutex_);
            configurationChanged = online != online_ && now == asleep;
            online_ = std::move(online);
        }
        lock.unlock();
        if (now != asleep) {
            asleep = now;
            deliver(now ? DesktopSessionChange::displaysDidSleep : DesktopSessionChange::displaysDidWake);
        } else if (configurationChanged) {
            deliver(DesktopSessionChange::displayConfigurationChanged);
        }
        lock.lock();
    }
}

}  // namespace quenby::platform
