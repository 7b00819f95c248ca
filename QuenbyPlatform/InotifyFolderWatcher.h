#pragma once

// FolderChangeWatcher on inotify: a thread of its own waits on the inotify
// descriptor and posts one report per event to the delivery scheduler, so
// the thread that asked never waits on the file system.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/foundation/WakeFd.h"
#include "QuenbyCore/platform/FolderChangeWatcher.h"

namespace quenby::platform {

class InotifyFolderWatcher final : public FolderChangeWatcher {
public:
    // `deliverOn` runs `onChange` and must outlive the watcher.
    InotifyFolderWatcher(std::filesystem::path folder, std::function<void()> onChange, Scheduler& deliverOn);
    // Stops and joins the thread and closes the descriptors; reports already
    // posted are dropped.
    ~InotifyFolderWatcher() override;
    InotifyFolderWatcher(const InotifyFolderWatcher&) = delete;
    InotifyFolderWatcher& operator=(const InotifyFolderWatcher&) = delete;

    bool start() override;
    bool isWatching() const override { return thread_.joinable(); }

    // A factory for the panel: each watcher reports on `deliverOn`.
    static FolderChangeWatcherFactory factory(Scheduler& deliverOn);

private:
    void run(std::stop_token stop);

    const std::filesystem::path folder_;
    std::function<void()> onChange_;
    Scheduler& deliverOn_;
    int inotify_ = -1;
    std::optional<WakeFd> wake_;  // ends the wait on stop; made by start()
    // Reports posted to the scheduler hold this weakly.
    OwnerGuard alive_;
    std::jthread thread_;  // last: joined before the descriptors close
};

}  // namespace quenby::platform
