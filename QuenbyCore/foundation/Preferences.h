#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quenby {

// Typed user preferences (keys "ambrel.…"), the counterpart of user defaults.
// Values are JSON values so booleans stay booleans. Observers are told the
// key that changed, on the thread that changed it, outside the lock.
// Thread-safe.
class Preferences {
public:
    using Observer = std::function<void(const std::string& key)>;
    virtual ~Preferences() = default;

    virtual std::optional<nlohmann::json> value(const std::string& key) const = 0;
    virtual void set(const std::string& key, const nlohmann::json& value) = 0;
    virtual void remove(const std::string& key) = 0;

    bool boolValue(const std::string& key, bool fallback = false) const;
    int64_t intValue(const std::string& key, int64_t fallback = 0) const;
    double doubleValue(const std::string& key, double fallback = 0) const;
    std::string stringValue(const std::string& key, const std::string& fallback = {}) const;
    bool contains(const std::string& key) const { return value(key).has_value(); }

    // Returns a token; the observer stays until removeObserver(token).
    uint64_t addObserver(Observer observer);
    void removeObserver(uint64_t token);

protected:
    void notify(const std::string& key);

private:
    std::mutex observerMutex_;
    uint64_t nextToken_ = 1;
    std::map<uint64_t, std::shared_ptr<Observer>> observers_;
};

class InMemoryPreferences final : public Preferences {
public:
    std::optional<nlohmann::json> value(const std::string& key) const override;
    void set(const std::string& key, const nlohmann::json& value) override;
    void remove(const std::string& key) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, nlohmann::json> values_;
};

// One JSON object in a file (by default $XDG_CONFIG_HOME/Quenby/preferences.json),
// rewritten atomically on every change. An unreadable file (also a link, a
// folder or one over kMaxFileBytes) is moved aside and the preferences start
// empty.
class JsonFilePreferences final : public Preferences {
public:
    // Far above any real file, which holds a few dozen small values.
    static constexpr uint64_t kMaxFileBytes = 1 << 20;

    explicit JsonFilePreferences(std::filesystem::path file = defaultFile());
    static std::filesystem::path defaultFile();
    static JsonFilePreferences& shared();

    std::optional<nlohmann::json> value(const std::string& key) const override;
    void set(const std::string& key, const nlohmann::json& value) override;
    void remove(const std::string& key) override;

private:
    void saveLocked() const;
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace quenby
