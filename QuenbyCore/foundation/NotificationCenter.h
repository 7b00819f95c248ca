#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace quenby {

// The names of the change notifications that stores and gates post.
namespace notifications {
inline constexpr const char* activeWorkStoreDidChange = "Quenby.activeWorkStoreDidChange";
inline constexpr const char* activityUsageDidChange = "Quenby.activityUsageDidChange";
inline constexpr const char* memoryStoreDidChange = "Quenby.memoryStoreDidChange";
inline constexpr const char* workMarkersDidChange = "Quenby.workMarkersDidChange";
inline constexpr const char* cloudAccountDidChange = "Quenby.cloudAccountDidChange";
inline constexpr const char* automaticWorkAvailabilityChanged = "QuenbyAutomaticWorkAvailabilityChanged";
inline constexpr const char* connectorChanged = "AmbrelConnectorChanged";
inline constexpr const char* runtimeChanged = "AmbrelRuntimeChanged";
}  // namespace notifications

struct Notification {
    std::string name;
    // Who posted: a store's root path, or empty.
    std::string object;
};

// Process-wide publish/subscribe by name. Observers run synchronously on the
// posting thread, outside the center's lock; an observer that touches the
// interface moves to the main thread itself. Thread-safe.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    // Removes its observer when destroyed.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&&) noexcept;
        ~Subscription();
        void reset();

    private:
        friend class NotificationCenter;
        Subscription(std::weak_ptr<NotificationCenter*> center, uint64_t id) : center_(std::move(center)), id_(id) {}
        std::weak_ptr<NotificationCenter*> center_;
        uint64_t id_ = 0;
    };

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& shared();

    [[nodiscard]] Subscription addObserver(std::string name, Observer observer);
    void post(const std::string& name, const std::string& object = {});

private:
    void remove(uint64_t id);

    std::mutex mutex_;
    uint64_t nextId_ = 1;
    std::map<uint64_t, std::pair<std::string, std::shared_ptr<Observer>>> observers_;
    std::shared_ptr<NotificationCenter*> self_;
};

}  // namespace quenby
