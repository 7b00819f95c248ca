#include "QuenbyCore/foundation/Preferences.h"

#include <vector>

#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Log.h"

namespace quenby {

bool Preferences::boolValue(const std::string& key, bool fallback) const {
    auto v = value(key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

int64_t Preferences::intValue(const std::string& key, int64_t fallback) const {
    auto v = value(key);
    if (v && (v->is_number_integer() || v->is_number_unsigned())) return v->get<int64_t>();
    return fallback;
}

double Preferences::doubleValue(const std::string& key, double fallback) const {
    auto v = value(key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

std::string Preferences::stringValue(const std::string& key, const std::string& fallback) const {
    auto v = value(key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

uint64_t Preferences::addObserver(Observer observer) {
    std::lock_guard lock(observerMutex_);
    const uint64_t token = nextToken_++;
    observers_.emplace(token, std::make_shared<Observer>(std::move(observer)));
    return token;
}

void Preferences::removeObserver(uint64_t token) {
    std::lock_guard lock(observerMutex_);
    observers_.erase(token);
}

void Preferences::notify(const std::string& key) {
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard lock(observerMutex_);
        for (const auto& [token, o] : observers_) observers.push_back(o);
    }
    for (const auto& o : observers) (*o)(key);
}

std::optional<nlohmann::json> InMemoryPreferences::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void InMemoryPreferences::set(const std::string& key, const nlohmann::json& value) {
    {
        std::lock_guard lock(mutex_);
        values_[key] = value;
    }
    notify(key);
}

void InMemoryPreferences::remove(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        if (values_.erase(key) == 0) return;
    }
    notify(key);
}

JsonFilePreferences::JsonFilePreferences(std::filesystem::path file) : file_(std::move(file)) {
    const Timestamp now = SystemClock::shared().now();
    std::string reason;
    try {
        auto text = readStoreFile(file_, now, kMaxFileBytes);
        if (!text) return;
        auto parsed = parseJSON(*text);
        if (!parsed.is_object()) throw DecodingError("preferences: not an object");
        values_ = std::move(parsed);
        return;
    } catch (const std::exception& e) {
        reason = storeFileDamage(e);
    }
    // The preferences start empty; the file is kept for the user, not overwritten.
    try {
        setStoreFileAside(file_, now, reason);
    } catch (const std::exception&) {
    }
}

std::filesystem::path JsonFilePreferences::defaultFile() { return paths::configRoot() / "preferences.json"; }

JsonFilePreferences& JsonFilePreferences::shared() {
    static JsonFilePreferences preferences;
    return preferences;
}

std::optional<nlohmann::json> JsonFilePreferences::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

void JsonFilePreferences::set(const std::string& key, const nlohmann::json& value) {
    {
        std::lock_guard lock(mutex_);
        values_[key] = value;
        saveLocked();
    }
    notify(key);
}

void JsonFilePreferences::remove(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        if (values_.erase(key) == 0) return;
        saveLocked();
    }
    notify(key);
}

void JsonFilePreferences::saveLocked() const {
    // A failed save keeps the value in memory for this run; it is logged, not thrown,
    // as user defaults never fail a set.
    try {
        createPrivateDirectories(file_.parent_path());
        writeFileAtomically(file_, encodePretty(values_));
    } catch (const std::exception& e) {
        Logger("storage").error("Preferences save failed: " + privateValue(e.what()));
    }
}

}  // namespace quenby
