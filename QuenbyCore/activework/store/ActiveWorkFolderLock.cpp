#include "QuenbyCore/activework/store/ActiveWorkFolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Log.h"

namespace quenby {

namespace fs = std::filesystem;

struct ActiveWorkFolderLock::Shared {
    std::recursive_mutex mutex;
    // Guarded by `mutex`.
    int depth = 0;
    int fd = -1;
    bool exclusive = false;
    std::optional<StoredDate> interruptedWrite;
};

namespace {

std::string canonicalKey(const fs::path& folder) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::absolute(folder), ec);
    if (ec) resolved = fs::absolute(folder).lexically_normal();
    return resolved.string();
}

const Logger& lockLog() {
    static const Logger log("active-work-store");
    return log;
}

bool flockRetrying(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno == EINTR) continue;
        lockLog().error("Could not lock the active-work folder: " + privateValue(std::strerror(errno)));
        return false;
    }
    return true;
}

// An open lock file holding a flock (shared for a read), or -1.
int lockFolderFile(const fs::path& folder, ActiveWorkFolderLock::Access access) {
    using Access = ActiveWorkFolderLock::Access;
    try {
        if (access == Access::write) {
            createPrivateDirectories(folder);
        } else {
            std::error_code ec;
            if (!fs::is_directory(folder, ec)) return -1;
        }
    } catch (const std::system_error& e) {
        lockLog().error("Could not create the active-work folder: " + privateValue(e.what()));
        return -1;
    }
    const fs::path file = folder / ActiveWorkFolderLock::kFileName;
    const bool reads = access == Access::read;
    // A link or a folder in its place is set aside: never followed, never locked.
    const int fd = openStoreFile(file, reads ? O_RDONLY : O_RDWR | O_CREAT, 0600, SystemClock::shared().now());
    if (fd < 0) {
        // A reader finds no lock file where nobody has written yet.
        if (!(reads && errno == ENOENT))
            lockLog().error("Could not open the active-work lock: " + privateValue(std::strerror(errno)));
        return -1;
    }
    if (!flockRetrying(fd, reads ? LOCK_SH : LOCK_EX)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

ActiveWorkFolderLock::ActiveWorkFolderLock(const fs::path& folder, Access access)
    : shared_(sharedFor(folder)), lock_(shared_.mutex) {
    // Within the process the mutex serialises; the file lock is taken once per
    // outermost hold (a second flock from this process would wait on itself).
    const bool writes = access != Access::read;
    if (shared_.fd < 0) {
        shared_.fd = lockFolderFile(folder, access);
        shared_.exclusive = writes;
    } else if (writes && !shared_.exclusive) {
        shared_.exclusive = flockRetrying(shared_.fd, LOCK_EX);
    }
    ++shared_.depth;
}

ActiveWorkFolderLock::~ActiveWorkFolderLock() {
    if (--shared_.depth == 0 && shared_.fd >= 0) {
        ::close(shared_.fd);
        shared_.fd = -1;
    }
}

std::optional<StoredDate>& ActiveWorkFolderLock::interruptedWrite() { return shared_.interruptedWrite; }

ActiveWorkFolderLock::Shared& ActiveWorkFolderLock::sharedFor(const fs::path& folder) {
    static std::mutex registryMutex;
    static std::unordered_map<std::string, std::unique_ptr<Shared>> registry;
    const std::string key = canonicalKey(folder);
    std::lock_guard guard(registryMutex);
    auto& slot = registry[key];
    if (!slot) slot = std::make_unique<Shared>();
    return *slot;
}

}  // namespace quenby
