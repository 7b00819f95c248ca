#pragma once

// Turns an application identifier (a desktop-file id such as
// org.gnome.TextEditor, possibly of a helper process) or a plain application
// name into the name and icon to show, from the running applications and the
// installed desktop entries. Results are cached for the life of the process;
// inputs that differ only in surrounding white space share one entry.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "QuenbyPlatform/DesktopEntryIndex.h"

namespace quenby::app {

struct LocalApplicationIdentity {
    std::string id;  // the application id when one is known, else the trimmed input
    std::string displayName;
    std::optional<std::string> icon;  // an icon-theme name or an absolute path
    std::optional<std::string> bundleIdentifier;

    friend bool operator==(const LocalApplicationIdentity&, const LocalApplicationIdentity&) = default;
};

// A running application as the workspace reports it.
struct RunningApplicationRecord {
    std::string applicationID;  // desktop-file id
    std::string name;
    std::optional<std::string> icon;
};

// Thread-safe. resolve() never fails and never waits for the file system once
// the desktop entries are loaded; before that it answers from the input alone
// and caches nothing.
class LocalApplicationIdentityResolver {
public:
    using RunningApplications = std::function<std::vector<RunningApplicationRecord>()>;

    // Over a loaded index (tests, and callers that loaded it themselves).
    explicit LocalApplicationIdentityResolver(platform::DesktopEntryIndex index, RunningApplications running = {});
    // Loads the index with `loader` on a thread of its own, joined on destruction.
    explicit LocalApplicationIdentityResolver(std::function<platform::DesktopEntryIndex()> loader,
                                              RunningApplications running = {});
    ~LocalApplicationIdentityResolver();
    LocalApplicationIdentityResolver(const LocalApplicationIdentityResolver&) = delete;
    LocalApplicationIdentityResolver& operator=(const LocalApplicationIdentityResolver&) = delete;

    // The process-wide resolver over the system's desktop entries, loaded in
    // the background on first use.
    static LocalApplicationIdentityResolver& shared();

    LocalApplicationIdentity resolve(const std::string& identifierOrName);
    bool isLoaded() const;
    // Runs `callback` once the index is loaded (at once when it is already),
    // on the loading thread or the caller's.
    void whenLoaded(std::function<void()> callback);
    size_t cachedCount() const;

    // Identifiers to try: none without a "."; else the input, then the input
    // with each trailing "helper", "renderer", "gpu", "plugin" or "agent" part
    // removed while more than three parts remain.
    static std::vector<std::string> identifierCandidates(const std::string& key);
    // The last non-empty part after a "." when the key has one, else the key.
    static std::string friendlyFallbackName(const std::string& key);

private:
    LocalApplicationIdentity resolveUncached(const std::string& key) const;
    static LocalApplicationIdentity fallback(const std::string& key);

    RunningApplications running_;
    mutable std::mutex mutex_;
    std::optional<platform::DesktopEntryIndex> index_;
    std::unordered_map<std::string, LocalApplicationIdentity> cache_;
    std::vector<std::function<void()>> loadedCallbacks_;
    std::jthread loader_;
};

}  // namespace quenby::app
