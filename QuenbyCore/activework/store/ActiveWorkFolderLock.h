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

    // What the holder does in the folder. `write` creates the folder (0700) so
    // that the file lock can be taken; `writeIfPresent` takes the file lock
    // only when the folder exists (a missing folder has nothing to guard);
    // both hold it exclusively, creating the lock file. `read` never creates
    // anything: it holds the lock file shared when it exists, else only the
    // process lock. A write nested in a read of the same thread turns the
    // file lock exclusive.
    enum class Access { write, writeIfPresent, read };

    // Blocks until held; may be taken again by the thread holding it. A link
    // or a folder in place of the lock file is moved aside (logged), never
    // followed. When the lock file cannot be opened or locked the failure is
    // logged and only the process lock is held; the write that follows
    // reports its own error. Never throws for the lock itself.
    ActiveWorkFolderLock(const std::filesystem::path& folder, Access access);
    // `createFolder`: Access::write, else Access::writeIfPresent.
    ActiveWorkFolderLock(const std::filesystem::path& folder, bool createFolder)
        : ActiveWorkFolderLock(folder, createFolder ? Access::write : Access::writeIfPresent) {}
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
