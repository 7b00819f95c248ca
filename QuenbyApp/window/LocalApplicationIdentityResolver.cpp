#include "QuenbyApp/window/LocalApplicationIdentityResolver.h"

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

namespace {

using Entry = platform::DesktopEntryIndex::Entry;

std::vector<std::string> nonEmptyParts(const std::string& key) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= key.size()) {
        size_t dot = key.find('.', start);
        if (dot == std::string::npos) dot = key.size();
        if (dot > start) parts.push_back(key.substr(start, dot - start));
        start = dot + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : ".") + part;
    return out;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return !a.empty() && text::lowercased(a) == text::lowercased(b);
}

std::optional<std::string> nonEmpty(const std::string& value) {
    if (value.empty()) return std::nullopt;
    return value;
}

// The entry's own name (Chinese first), else `fallbackName`, else the
// friendly name of the raw key.
LocalApplicationIdentity assembled(const std::string& raw, const std::optional<std::string>& applicationID,
                                   const Entry* entry, const std::optional<std::string>& fallbackName,
                                   std::optional<std::string> icon) {
    LocalApplicationIdentity identity;
    if (entry && !entry->chineseName.empty()) identity.displayName = entry->chineseName;
    else if (entry && !entry->name.empty()) identity.displayName = entry->name;
    else if (fallbackName && !fallbackName->empty()) identity.displayName = *fallbackName;
    else if (entry) identity.displayName = entry->id;
    else identity.displayName = LocalApplicationIdentityResolver::friendlyFallbackName(raw);
    identity.bundleIdentifier = entry ? std::optional<std::string>(entry->id) : applicationID;
    identity.id = identity.bundleIdentifier.value_or(raw);
    if (!icon && entry) icon = nonEmpty(entry->icon);
    identity.icon = icon;
    return identity;
}

}  // namespace

LocalApplicationIdentityResolver::LocalApplicationIdentityResolver(platform::DesktopEntryIndex index,
                                                                   RunningApplications running)
    : running_(std::move(running)), index_(std::move(index)) {}

LocalApplicationIdentityResolver::LocalApplicationIdentityResolver(std::function<platform::DesktopEntryIndex()> loader,
                                                                   RunningApplications running)
    : running_(std::move(running)) {
    loader_ = std::jthread([this, loader = std::move(loader)] {
        platform::DesktopEntryIndex index({});
        try {
            index = loader();
        } catch (const std::exception&) {
            // An unreadable tree leaves only the fallback names.
        }
        std::vector<std::function<void()>> callbacks;
        {
            std::lock_guard lock(mutex_);
            index_ = std::move(index);
            cache_.clear();
            callbacks.swap(loadedCallbacks_);
        }
        for (auto& callback : callbacks) callback();
    });
}

LocalApplicationIdentityResolver::~LocalApplicationIdentityResolver() {
    if (loader_.joinable()) loader_.join();
}

LocalApplicationIdentityResolver& LocalApplicationIdentityResolver::shared() {
    static LocalApplicationIdentityResolver resolver(
        std::function<platform::DesktopEntryIndex()>([] { return platform::DesktopEntryIndex::loadFromSystem(); }));
    return resolver;
}

bool LocalApplicationIdentityResolver::isLoaded() const {
    std::lock_guard lock(mutex_);
    return index_.has_value();
}

void LocalApplicationIdentityResolver::whenLoaded(std::function<void()> callback) {
    {
        std::lock_guard lock(mutex_);
        if (!index_) {
            loadedCallbacks_.push_back(std::move(callback));
            return;
        }
    }
    callback();
}

size_t LocalApplicationIdentityResolver::cachedCount() const {
    std::lock_guard lock(mutex_);
    return cache_.size();
}

std::vector<std::string> LocalApplicationIdentityResolver::identifierCandidates(const std::string& key) {
    if (key.find('.') == std::string::npos) return {};
    std::vector<std::string> candidates{key};
    std::vector<std::string> parts = nonEmptyParts(key);
    static const char* const helperWords[] = {"helper", "renderer", "gpu", "plugin", "agent"};
    while (parts.size() > 3) {
        const std::string last = text::lowercased(parts.back());
        bool isHelper = false;
        for (const char* word : helperWords) isHelper = isHelper || last == word;
        if (!isHelper) break;
        parts.pop_back();
        candidates.push_back(joined(parts));
    }
    return candidates;
}

std::string LocalApplicationIdentityResolver::friendlyFallbackName(const std::string& key) {
    if (key.find('.') == std::string::npos) return key;
    const auto parts = nonEmptyParts(key);
    return parts.empty() ? key : parts.back();
}

LocalApplicationIdentity LocalApplicationIdentityResolver::fallback(const std::string& key) {
    LocalApplicationIdentity identity;
    identity.id = key;
    identity.displayName = friendlyFallbackName(key);
    if (key.find('.') != std::string::npos) identity.bundleIdentifier = key;
    return identity;
}

LocalApplicationIdentity LocalApplicationIdentityResolver::resolve(const std::string& identifierOrName) {
    const std::string key = text::trimmed(identifierOrName);
    if (key.empty()) return {"unknown", "未知应用", std::nullopt, std::nullopt};
    {
        std::lock_guard lock(mutex_);
        if (!index_) return fallback(key);
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    }
    LocalApplicationIdentity identity = resolveUncached(key);
    std::lock_guard lock(mutex_);
    return cache_.emplace(key, std::move(identity)).first->second;
}

LocalApplicationIdentity LocalApplicationIdentityResolver::resolveUncached(const std::string& key) const {
    // The index is set once and never replaced after loading, so reading it
    // outside the lock is safe.
    const platform::DesktopEntryIndex* index;
    {
        std::lock_guard lock(mutex_);
        index = &*index_;
    }
    const auto running = running_ ? running_() : std::vector<RunningApplicationRecord>{};
    auto entryWithID = [&](const std::string& id) -> const Entry* {
        for (const auto& entry : index->entries())
            if (entry.id == id) return &entry;
        return nullptr;
    };
    // 1. The identifier and the applications its helpers belong to.
    for (const auto& candidate : identifierCandidates(key)) {
        for (const auto& app : running)
            if (app.applicationID == candidate)
                return assembled(key, candidate, entryWithID(candidate), app.name, app.icon);
        if (const Entry* entry = entryWithID(candidate)) return assembled(key, candidate, entry, std::nullopt, {});
    }
    // 2. A running application of that name.
    for (const auto& app : running)
        if (sameIgnoringCase(app.name, key))
            return assembled(key, nonEmpty(app.applicationID), entryWithID(app.applicationID), app.name, app.icon);
    // 3. An installed application of that name or plain id; a path is no name.
    if (key.find('/') == std::string::npos) {
        for (const auto& entry : index->entries())
            if (sameIgnoringCase(entry.id, key) || sameIgnoringCase(entry.name, key) ||
                sameIgnoringCase(entry.chineseName, key))
                return assembled(key, entry.id, &entry, key, {});
    }
    return fallback(key);
}

}  // namespace quenby::app
