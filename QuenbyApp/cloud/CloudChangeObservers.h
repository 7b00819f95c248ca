#pragma once

// The observers of one main-thread object of the cloud pages, told after any
// of its published values changed. An observer may add or remove observers
// while it is told. Main thread only.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace quenby::app {

class CloudChangeObservers {
public:
    uint64_t add(std::function<void()> observer) {
        observers_.emplace_back(nextToken_, std::move(observer));
        return nextToken_++;
    }
    void remove(uint64_t token) {
        std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
    }
    void notify() const {
        const auto observers = observers_;
        for (const auto& [token, observer] : observers)
            if (observer) observer();
    }

private:
    uint64_t nextToken_ = 1;
    std::vector<std::pair<uint64_t, std::function<void()>>> observers_;
};

}  // namespace quenby::app
