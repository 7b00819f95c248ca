#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

// Writes `bytes` to `path` as a whole: a temporary file in the same folder,
// written, flushed and fsynced, then renamed over the target (and the folder
// fsynced). Either the old file or the new one is in place afterwards, never a
// mix. The folder must exist. Throws std::system_error.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

// Writes `bytes` to `fd` at `offset` (pwrite: the descriptor's own position
// stays), on through short writes and interruptions. Returns how many bytes
// were written: all of them, or fewer when a write failed, errno telling why
// (ENOSPC when the device took nothing).
size_t writeAll(int fd, std::string_view bytes, uint64_t offset);

// Makes the entries of a folder durable (a file created or renamed in it);
// best-effort, the files' data is synced on its own. An empty path is ".".
void fsyncDirectory(const std::filesystem::path& dir);

// The whole file; throws std::system_error (ENOENT when missing).
std::string readFile(const std::filesystem::path& path);
// The whole file, or nullopt when it does not exist; other errors throw.
std::optional<std::string> readFileIfExists(const std::filesystem::path& path);

// Creates `path` and missing parents with mode 0700 (existing folders keep
// their mode, except `path` itself, which is set to 0700). Throws std::system_error.
void createPrivateDirectories(const std::filesystem::path& path);

// Moves an unreadable store file aside as "<name>.damaged-<unix seconds>" so
// it is never silently overwritten (nor an earlier damaged copy: a taken name
// gets "-1", "-2", ...); returns the new path. Throws on failure.
std::filesystem::path moveDamagedFileAside(const std::filesystem::path& path, Timestamp now);

// No size cap for readStoreFile.
inline constexpr uint64_t kUncappedStoreFile = std::numeric_limits<uint64_t>::max();

// The whole text of the store file at `path`, for the store that writes it:
// nullopt when nothing is there. What the program never puts there, a
// symbolic link (never followed), a folder or anything else that is not a
// regular file, and a file larger than `maxBytes`, is not read: it is set
// aside (setStoreFileAside) and reads as missing, so the store goes on from a
// fresh state. What is set aside is the entry that was examined: one that a
// writer replaced meanwhile is put back and read. Other failures throw
// std::system_error. Thread-safe.
std::optional<std::string> readStoreFile(const std::filesystem::path& path, Timestamp now,
                                         uint64_t maxBytes = kUncappedStoreFile);

// The whole text of a file the program reads but did not write (one laid out
// with an installed copy): nullopt when nothing is there. Links are followed,
// as an installation may lay its files out as links; only a regular file is
// read, without blocking on its open, and no more than `maxBytes` of it.
// Nothing is moved. Throws std::system_error: EINVAL for what is not a
// regular file, EFBIG for a file larger than `maxBytes`, else the failure.
std::optional<std::string> readSuppliedFile(const std::filesystem::path& path, uint64_t maxBytes);

// Opens the store file at `path` for a lock or a write of its own, with
// `flags` and `mode` as open(2) takes them (O_NOFOLLOW and O_CLOEXEC added):
// what is there that is not a regular file (a link, never followed, a folder,
// ...) is set aside first (setStoreFileAside), so the open meets no file.
// Returns the descriptor, or -1 with errno set (ENOENT without O_CREAT when
// nothing is there). Thread-safe.
int openStoreFile(const std::filesystem::path& path, int flags, mode_t mode, Timestamp now);

// Moves a store file that cannot be used aside (moveDamagedFileAside) with
// one error log line that names the file (its name, not its private folder)
// and says why (`reason`, logged as given: content or paths in it go through
// privateValue). Returns the
// new path; throws std::system_error, after its log line, when the file
// cannot be moved. The caller keeps the file's writers away meanwhile.
std::filesystem::path setStoreFileAside(const std::filesystem::path& path, Timestamp now, std::string_view reason);

// The reason for setStoreFileAside when reading or decoding a store file
// failed with `error`: "it cannot be read: ..." for a std::system_error, "it
// does not decode: ..." otherwise, the error's text private.
std::string storeFileDamage(const std::exception& error);

// Process-wide recursive lock for one store file (by its absolute, lexically
// normal path). Held by the application side and the panel side from read to
// write so no decision is lost.
std::recursive_mutex& processLockForPath(const std::filesystem::path& path);

// Well-known folders (XDG), not created by these functions.
namespace paths {
// $XDG_DATA_HOME/Quenby, default ~/.local/share/Quenby.
std::filesystem::path dataRoot();
// $XDG_CONFIG_HOME/Quenby, default ~/.config/Quenby.
std::filesystem::path configRoot();
// $XDG_CACHE_HOME/Quenby, default ~/.cache/Quenby.
std::filesystem::path cacheRoot();
// $XDG_RUNTIME_DIR when set. Otherwise a private folder of the temporary
// directory: "quenby-<uid>", else "quenby-<uid>-1" .. "quenby-<uid>-7", the
// first that is a private folder (see isPrivateFolder) or can be made one
// (created 0700 when missing). Another local user can create these names
// first: such a folder is passed over, never used. Throws std::system_error
// (EACCES), with a journal line, when none qualifies.
std::filesystem::path runtimeDirectory();
}  // namespace paths

// Whether `path` is a folder itself (not a link to one) owned by this user
// with no group or other access.
bool isPrivateFolder(const std::filesystem::path& path);

// An exclusive, non-blocking flock on a lock file held for the life of the
// object. Opened with O_NOFOLLOW | O_CLOEXEC and mode 0600.
class InstanceLock {
public:
    // Returns nullopt when another process holds the lock; throws std::system_error
    // when the file cannot be opened.
    static std::optional<InstanceLock> tryAcquire(const std::filesystem::path& path);
    InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    ~InstanceLock();

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace quenby
