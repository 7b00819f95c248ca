#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "QuenbyCore/platform/Workspace.h"

namespace quenby::testing {

// A workspace driven by the test. `activate` makes an application frontmost
// and tells the observers synchronously on the calling thread.
class FakeWorkspace final : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() const override {
        std::lock_guard lock(mutex_);
        return frontmost_;
    }
    bool desktopInFront() const override {
        std::lock_guard lock(mutex_);
        return desktopInFront_;
    }
    ObserverToken addActivationObserver(ActivationObserver observer) override {
        std::lock_guard lock(mutex_);
        observers_[nextToken_] = std::move(observer);
        return nextToken_++;
    }
    void removeActivationObserver(ObserverToken token) override {
        std::lock_guard lock(mutex_);
        observers_.erase(token);
    }

    // Changes the frontmost application without telling anyone.
    void setFrontmost(std::optional<RunningApplication> app) {
        std::lock_guard lock(mutex_);
        frontmost_ = std::move(app);
    }
    void setDesktopInFront(bool inFront) {
        std::lock_guard lock(mutex_);
        desktopInFront_ = inFront;
    }
    void activate(const RunningApplication& app) {
        std::vector<ActivationObserver> copy;
        {
            std::lock_guard lock(mutex_);
            frontmost_ = app;
            for (auto& [_, o] : observers_) copy.push_back(o);
        }
        for (auto& o : copy) o(app);
    }
    size_t observerCount() const {
        std::lock_guard lock(mutex_);
        return observers_.size();
    }

private:
    mutable std::mutex mutex_;
    std::optional<RunningApplication> frontmost_ =
        RunningApplication{"Text Editor", 4242, std::string("org.gnome.TextEditor")};
    bool desktopInFront_ = false;
    std::map<ObserverToken, ActivationObserver> observers_;
    ObserverToken nextToken_ = 1;
};

}  // namespace quenby::testing
