#pragma once

// The names created, deleted or moved in one folder (and, when asked, the
// files written or whose access changed) since they were last taken, from one
// inotify watch read without blocking; so a caller that read the folder once
// learns what changed without reading it again. Not thread-safe: callers use
// it under their own mutex.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quenby {

class FolderChanges {
public:
    enum class Watched {
        entries,            // names created, deleted, moved in or out
        entriesAndContents  // those, and files written or whose mode or owner changed
    };
    explicit FolderChanges(std::filesystem::path folder, Watched watched = Watched::entries)
        : folder_(std::move(folder)), watched_(watched) {}
    ~FolderChanges();
    FolderChanges(const FolderChanges&) = delete;
    FolderChanges& operator=(const FolderChanges&) = delete;

    // (Re)starts the watch; call it before listing the folder, so that nothing
    // changed between the listing and the watch is missed. False when the
    // folder cannot be watched (missing, or no watch left): the caller lists
    // the folder on every pass.
    bool start();
    // The changed names since the last call (or start), each once, unordered;
    // nullopt when changes may have been lost (not watching, the queue
    // overflowed, the folder itself was removed or moved): list again after start().
    std::optional<std::vector<std::string>> take();
    void stop();

private:
    std::filesystem::path folder_;
    Watched watched_;
    int fd_ = -1;
    int watch_ = -1;
};

}  // namespace quenby
