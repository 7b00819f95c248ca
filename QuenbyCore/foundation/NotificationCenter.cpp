#include "QuenbyCore/foundation/NotificationCenter.h"

#include <vector>

namespace quenby {

NotificationCenter::Subscription& NotificationCenter::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        center_ = std::move(other.center_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

NotificationCenter::Subscription::~Subscription() { reset(); }

void NotificationCenter::Subscription::reset() {
    if (id_ == 0) return;
    if (auto center = center_.lock()) (*center)->remove(id_);
    id_ = 0;
    center_.reset();
}

NotificationCenter::NotificationCenter() : self_(std::make_shared<NotificationCenter*>(this)) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::shared() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Subscription NotificationCenter::addObserver(std::string name, Observer observer) {
    std::lock_guard lock(mutex_);
    const uint64_t id = nextId_++;
    observers_.emplace(id, std::make_pair(std::move(name), std::make_shared<Observer>(std::move(observer))));
    return Subscription(self_, id);
}

void NotificationCenter::post(const std::string& name, const std::string& object) {
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, entry] : observers_)
            if (entry.first == name) matching.push_back(entry.second);
    }
    const Notification n{name, object};
    for (const auto& o : matching) (*o)(n);
}

void NotificationCenter::remove(uint64_t id) {
    std::lock_guard lock(mutex_);
    observers_.erase(id);
}

}  // namespace quenby
