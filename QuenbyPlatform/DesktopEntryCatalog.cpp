#include "QuenbyPlatform/DesktopEntryCatalog.h"

#include <atomic>

namespace quenby::platform {

struct DesktopEntryCatalog::Shared {
    std::atomic<bool> changed{false};
};

DesktopEntryCatalog::DesktopEntryCatalog(Scheduler& deliverOn, std::vector<std::filesystem::path> folders)
    : folders_(std::move(folders)), deliverOn_(deliverOn), shared_(std::make_shared<Shared>()) {
    watchers_.resize(folders_.size());
}

DesktopEntryCatalog::~DesktopEntryCatalog() = default;

void DesktopEntryCatalog::watchNewFoldersLocked() {
    for (size_t i = 0; i < folders_.size(); ++i) {
        if (watchers_[i] && watchers_[i]->isWatching()) continue;
        std::error_code error;
        // Only folders that exist: the watcher would create a missing one, and
        // system folders are not ours to create.
        if (!std::filesystem::is_directory(folders_[i], error)) continue;
        std::weak_ptr<Shared> shared = shared_;
        auto watcher = std::make_unique<InotifyFolderWatcher>(
            folders_[i],
            [shared] {
                if (auto s = shared.lock()) s->changed = true;
            },
            deliverOn_);
        if (!watcher->start()) continue;
        watchers_[i] = std::move(watcher);
        // It may hold entries read before: read again.
        shared_->changed = true;
    }
}

std::shared_ptr<const DesktopEntryIndex> DesktopEntryCatalog::current() {
    std::lock_guard lock(mutex_);
    // Watched before reading, so that a change while reading is seen next time.
    watchNewFoldersLocked();
    const bool changed = shared_->changed.exchange(false);
    if (!index_ || changed) {
        index_ = std::make_shared<const DesktopEntryIndex>(DesktopEntryIndex::loadFromFolders(folders_));
        ++loads_;
    }
    return index_;
}

size_t DesktopEntryCatalog::loadCount() const {
    std::lock_guard lock(mutex_);
    return loads_;
}

}  // namespace quenby::platform
