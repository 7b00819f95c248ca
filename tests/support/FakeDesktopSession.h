#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "QuenbyCore/platform/DesktopSession.h"

namespace quenby::testing {

// A desktop session driven by the test: set the probe answers, then `send`
// changes, which reach the observers synchronously on the calling thread.
// Starts as an awake console session with one awake display.
class FakeDesktopSession final : public DesktopSession {
public:
    std::optional<LoginSessionState> loginSession() const override {
        std::lock_guard lock(mutex_);
        ++loginSessionProbes_;
        return session_;
    }
    std::optional<std::vector<DisplayState>> onlineDisplays() const override {
        std::lock_guard lock(mutex_);
        return displays_;
    }
    ObserverToken addObserver(Observer observer) override {
        std::lock_guard lock(mutex_);
        observers_[nextToken_] = std::move(observer);
        return nextToken_++;
    }
    void removeObserver(ObserverToken token) override {
        std::lock_guard lock(mutex_);
        observers_.erase(token);
    }

    void setLoginSession(std::optional<LoginSessionState> s) {
        std::lock_guard lock(mutex_);
        session_ = std::move(s);
    }
    void setDisplays(std::optional<std::vector<DisplayState>> d) {
        std::lock_guard lock(mutex_);
        displays_ = std::move(d);
    }
    void send(DesktopSessionChange change) {
        std::vector<Observer> copy;
        {
            std::lock_guard lock(mutex_);
            for (auto& [_, o] : observers_) copy.push_back(o);
        }
        for (auto& o : copy) o(change);
    }
    size_t observerCount() const {
        std::lock_guard lock(mutex_);
        return observers_.size();
    }
    // How often the live session probe ran.
    int loginSessionProbes() const {
        std::lock_guard lock(mutex_);
        return loginSessionProbes_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<LoginSessionState> session_ = LoginSessionState{true, true};
    std::optional<std::vector<DisplayState>> displays_ = std::vector<DisplayState>{{1, false}};
    std::map<ObserverToken, Observer> observers_;
    ObserverToken nextToken_ = 1;
    mutable int loginSessionProbes_ = 0;
};

}  // namespace quenby::testing
