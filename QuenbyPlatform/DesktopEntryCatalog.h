#pragma once

// The installed desktop entries, kept: read when first asked for, and read
// again at the next request after one of the XDG application folders changed
// (an inotify watch on each folder that exists; a folder that appears later is
// noticed at the next request). Thread-safe. current() may read every entry:
// never on the main thread.

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyPlatform/DesktopEntryIndex.h"
#include "QuenbyPlatform/InotifyFolderWatcher.h"

namespace quenby::platform {

class DesktopEntryCatalog {
public:
    // Watches `folders` (earlier ones win for the same id); the watchers'
    // reports run on `deliverOn`, which must outlive the catalog. Nothing is
    // read or watched before the first current().
    explicit DesktopEntryCatalog(Scheduler& deliverOn,
                                 std::vector<std::filesystem::path> folders = DesktopEntryIndex::systemFolders());
    ~DesktopEntryCatalog();
    DesktopEntryCatalog(const DesktopEntryCatalog&) = delete;
    DesktopEntryCatalog& operator=(const DesktopEntryCatalog&) = delete;

    // The entries as of the last change seen. Blocks while they are read.
    std::shared_ptr<const DesktopEntryIndex> current();
    // How many times the folders were read (for tests).
    size_t loadCount() const;

private:
    struct Shared;
    void watchNewFoldersLocked();

    const std::vector<std::filesystem::path> folders_;
    Scheduler& deliverOn_;
    std::shared_ptr<Shared> shared_;  // the change flag, held by the watchers' reports
    mutable std::mutex mutex_;
    std::shared_ptr<const DesktopEntryIndex> index_;
    size_t loads_ = 0;
    std::vector<std::unique_ptr<InotifyFolderWatcher>> watchers_;  // one slot per folder, null until watched
};

}  // namespace quenby::platform
