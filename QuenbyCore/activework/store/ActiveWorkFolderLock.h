#pragma once

// Serialises everything that reads and then writes one active-work folder:
// a recursive mutex per canonical folder path, shared by every store instance
// of the process, and an flock on "active-work.lock" inside the folder, so
// that a store in another process waits too. Taken before the read and held
// until the write is done, so no writer reverts another's decision.

#include <filesystem>
#include <mutex>
#include <optional>

#include "QuenbyCore/foundation/StoredDate.h"

namespace quenby {

class ActiveWorkFolderLock {
public:
    static constexpr const char* kFileName = "active-work.lock";

    // Blocks until held; may be taken again by the thread holding it. With
    // `createFolder`, the folder is created (0700) so that the file lock can
    // be taken; without, the file lock is taken only when the folder exists
    // (a read of a missing folder has nothing to guard). When the lock file
    // cannot be opened or locked the failure is logged and only the process
    // lock is held; the write that follows reports its own error. Never throws
    // for the lock itself.
    ActiveWorkFolderLock(const std::filesystem::path& folder, bool createFolder);
    ~ActiveWorkFolderLock();
    ActiveWorkFolderLock(const ActiveWorkFolderLock&) = delete;
    ActiveWorkFolderLock& operator=(const ActiveWorkFolderLock&) = delete;

    // The start of a write transaction in this folder that this process has
    // not completed; one value per folder for the process. Only touched
    // while the lock is held.
    std::optional<StoredDate>& interruptedWrite();

private:
    struct Shared;
    static Shared& sharedFor(const std::filesystem::path& folder);

    Shared& shared_;
    std::unique_lock<std::recursive_mutex> lock_;
};

}  // namespace quenby
