#pragma once

// Watches one folder for changes of its entries (files added, removed or
// replaced, attributes, the folder renamed) and reports each one. Changes
// inside subfolders are not seen. Interface only; the Linux implementation
// sits on inotify.

#include <filesystem>
#include <functional>
#include <memory>

namespace quenby {

// Reports arrive through the callback given at creation, on the scheduler
// the implementation was given (the main thread for the panel), one per
// change, without filtering or debounce. Destroying the watcher stops it; no
// report arrives afterwards.
class FolderChangeWatcher {
public:
    virtual ~FolderChangeWatcher() = default;
    // Creates the folder (with its parents, 0700) and begins watching. Does nothing
    // when already watching. False when the folder could not be created or
    // opened; nothing is watched then and no retry follows.
    virtual bool start() = 0;
    virtual bool isWatching() const = 0;
};

// Makes a watcher of `folder` that calls `onChange` for each change.
using FolderChangeWatcherFactory = std::function<std::unique_ptr<FolderChangeWatcher>(
    const std::filesystem::path& folder, std::function<void()> onChange)>;

}  // namespace quenby
