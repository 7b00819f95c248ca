#pragma once

// The names created, deleted or moved in one folder since they were last
// taken, from one inotify watch read without blocking; so a caller that
// listed the folder once learns what changed without listing it again. Not
// thread-safe: the segment store uses it under its own mutex.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quenby {

class SegmentFolderChanges {
public:
    explicit SegmentFolderChanges(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~SegmentFolderChanges();
    SegmentFolderChanges(const SegmentFolderChanges&) = delete;
    SegmentFolderChanges& operator=(const SegmentFolderChanges&) = delete;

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
    int fd_ = -1;
    int watch_ = -1;
};

}  // namespace quenby
