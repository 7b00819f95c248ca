#include "QuenbyCore/foundation/FileIO.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

#include "QuenbyCore/foundation/Log.h"

namespace quenby {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(const std::string& what, const fs::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

fs::path envPath(const char* name, const fs::path& fallbackUnderHome) {
    const char* v = std::getenv(name);
    if (v && *v && fs::path(v).is_absolute()) return fs::path(v);
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / fallbackUnderHome;
}

}  // namespace

size_t writeAll(int fd, std::string_view bytes, uint64_t offset) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return done;
        }
        if (n == 0) {
            errno = ENOSPC;
            return done;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

void fsyncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

void writeFileAtomically(const fs::path& path, std::string_view bytes, mode_t mode) {
    const fs::path dir = path.parent_path();
    std::string tmpl = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) throwErrno("create temporary file for", path);
    // Failures name the file being written, not its random temporary name, so
    // a failure that repeats reads the same each time.
    try {
        if (::fchmod(fd, mode) != 0) throwErrno("chmod", path);
        if (writeAll(fd, bytes, 0) < bytes.size()) throwErrno("write", path);
        if (::fsync(fd) != 0) throwErrno("fsync", path);
        if (::close(fd) != 0) {
            fd = -1;
            throwErrno("close", path);
        }
        fd = -1;
        if (::rename(tmpl.c_str(), path.c_str()) != 0) throwErrno("rename to", path);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmpl.c_str());
        throw;
    }
    fsyncDirectory(dir);
}

std::string readFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throwErrno("open", path);
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            errno = e;
            throwErrno("read", path);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<std::string> readFileIfExists(const fs::path& path) {
    try {
        return readFile(path);
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::no_such_file_or_directory) return std::nullopt;
        throw;
    }
}

void createPrivateDirectories(const fs::path& path) {
    if (path.empty()) return;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        if (::chmod(path.c_str(), 0700) != 0) throwErrno("chmod", path);
        return;
    }
    const fs::path parent = path.parent_path();
    if (!parent.empty() && parent != path && !fs::exists(parent, ec)) createPrivateDirectories(parent);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) throwErrno("mkdir", path);
    if (::chmod(path.c_str(), 0700) != 0) throwErrno("chmod", path);
}

namespace {

const Logger& storageLog() {
    static const Logger log("storage");
    return log;
}

std::string quotedName(const fs::path& path) { return "\"" + path.filename().string() + "\""; }

// Renames without replacing what is at `to`; false when something is there.
bool renameIfFree(const fs::path& from, const fs::path& to, const char* what) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) throwErrno(what, from);
    // A file system without the flag: test, then rename.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return false;
    if (::rename(from.c_str(), to.c_str()) != 0) throwErrno(what, from);
    return true;
}

bool sameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void logSetAside(const fs::path& path, const fs::path& aside, std::string_view reason) {
    storageLog().error("Store file " + quotedName(path) + " moved aside as " + quotedName(aside) + ": " +
                       std::string(reason));
}

void logNotSetAside(const fs::path& path, std::string_view reason, const std::system_error& e) {
    storageLog().error("Store file " + quotedName(path) + " could not be moved aside (" + std::string(reason) +
                       "): " + privateValue(e.what()));
}

// Sets aside the entry `examined` found at `path`. False, with nothing left
// moved, when another entry has taken its place meanwhile.
bool setExaminedEntryAside(const fs::path& path, const struct stat& examined, Timestamp now,
                           std::string_view reason) {
    fs::path aside;
    try {
        aside = moveDamagedFileAside(path, now);
    } catch (const std::system_error& e) {
        logNotSetAside(path, reason, e);
        throw;
    }
    struct stat moved {};
    if (::lstat(aside.c_str(), &moved) == 0 && sameEntry(moved, examined)) {
        logSetAside(path, aside, reason);
        return true;
    }
    // A writer's new file was moved: it goes back unless a newer one is there already.
    renameIfFree(aside, path, "put back");
    return false;
}

// Why the entry `info` describes is no store file; empty for a regular file.
std::string refusalOf(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) return "it is a symbolic link";
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    return {};
}

// Each turn of a store file's read or open looks at what is there now; a
// further turn follows only when a writer replaced the entry meanwhile.
constexpr int kStoreFileTurns = 4;

// The bytes of the open regular file, or nullopt past `maxBytes`.
std::optional<std::string> readCapped(int fd, uint64_t expectedSize, uint64_t maxBytes, const fs::path& path) {
    std::string out;
    out.reserve(static_cast<size_t>(std::min(expectedSize, maxBytes)));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno("read", path);
        }
        if (n == 0) return out;
        if (static_cast<uint64_t>(n) > maxBytes - out.size()) return std::nullopt;
        out.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace

fs::path moveDamagedFileAside(const fs::path& path, Timestamp now) {
    const std::string stamp = ".damaged-" + std::to_string(now.wholeUnixSeconds());
    for (int i = 0;; ++i) {
        fs::path target = path;
        target += i == 0 ? stamp : stamp + "-" + std::to_string(i);
        if (renameIfFree(path, target, "move aside")) return target;
    }
}

fs::path setStoreFileAside(const fs::path& path, Timestamp now, std::string_view reason) {
    try {
        const fs::path aside = moveDamagedFileAside(path, now);
        logSetAside(path, aside, reason);
        return aside;
    } catch (const std::system_error& e) {
        logNotSetAside(path, reason, e);
        throw;
    }
}

std::string storeFileDamage(const std::exception& error) {
    const bool reading = dynamic_cast<const std::system_error*>(&error) != nullptr;
    return std::string(reading ? "it cannot be read: " : "it does not decode: ") + privateValue(error.what());
}

std::optional<std::string> readStoreFile(const fs::path& path, Timestamp now, uint64_t maxBytes) {
    for (int turn = 0; turn < kStoreFileTurns; ++turn) {
        struct stat examined {};
        if (::lstat(path.c_str(), &examined) != 0) {
            if (errno == ENOENT) return std::nullopt;
            throwErrno("examine", path);
        }
        std::string refusal = refusalOf(examined);
        if (refusal.empty() && static_cast<uint64_t>(examined.st_size) > maxBytes)
            refusal = "it is larger than " + std::to_string(maxBytes) + " bytes";
        if (refusal.empty()) {
            // Not blocking on open: a fifo put there meanwhile must not hang the reader.
            const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ENOENT || errno == ELOOP) continue;
                throwErrno("open", path);
            }
            struct stat opened {};
            std::optional<std::string> bytes;
            bool same = false;
            try {
                if (::fstat(fd, &opened) != 0) throwErrno("examine", path);
                same = sameEntry(opened, examined) && S_ISREG(opened.st_mode);
                if (same) bytes = readCapped(fd, static_cast<uint64_t>(opened.st_size), maxBytes, path);
            } catch (...) {
                ::close(fd);
                throw;
            }
            ::close(fd);
            if (!same) continue;
            if (bytes) return bytes;
            refusal = "it grew larger than " + std::to_string(maxBytes) + " bytes";
        }
        if (setExaminedEntryAside(path, examined, now, refusal)) return std::nullopt;
    }
    errno = EAGAIN;
    throwErrno("read (it kept changing)", path);
}

std::optional<std::string> readSuppliedFile(const fs::path& path, uint64_t maxBytes) {
    // Not blocking on open: a fifo there must not hang the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throwErrno("open", path);
    }
    std::optional<std::string> bytes;
    try {
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) throwErrno("examine", path);
        if (!S_ISREG(opened.st_mode)) {
            errno = EINVAL;
            throwErrno("read what is not a regular file:", path);
        }
        if (static_cast<uint64_t>(opened.st_size) <= maxBytes)
            bytes = readCapped(fd, static_cast<uint64_t>(opened.st_size), maxBytes, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (!bytes) {
        errno = EFBIG;
        throwErrno("read more than " + std::to_string(maxBytes) + " bytes of", path);
    }
    return bytes;
}

int openStoreFile(const fs::path& path, int flags, mode_t mode, Timestamp now) {
    for (int turn = 0; turn < kStoreFileTurns; ++turn) {
        const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
        struct stat examined {};
        if (fd >= 0) {
            const bool examinedOk = ::fstat(fd, &examined) == 0;
            if (examinedOk && S_ISREG(examined.st_mode)) {
                // Blocking again from here: the caller's reads and writes wait as usual.
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                return fd;
            }
            const int error = errno;
            ::close(fd);
            if (!examinedOk) {
                errno = error;
                return -1;
            }
        } else {
            // A link (ELOOP), a folder opened for writing (EISDIR), a socket (ENXIO).
            if (errno != ELOOP && errno != EISDIR && errno != ENXIO) return -1;
            if (::lstat(path.c_str(), &examined) != 0 || S_ISREG(examined.st_mode)) continue;
        }
        try {
            setExaminedEntryAside(path, examined, now, refusalOf(examined));
        } catch (const std::system_error& e) {
            errno = e.code().value();
            return -1;
        }
    }
    errno = EAGAIN;
    return -1;
}

std::recursive_mutex& processLockForPath(const fs::path& path) {
    static std::mutex registryMutex;
    static std::unordered_map<std::string, std::unique_ptr<std::recursive_mutex>> locks;
    const std::string key = fs::absolute(path).lexically_normal().string();
    std::lock_guard lock(registryMutex);
    auto& slot = locks[key];
    if (!slot) slot = std::make_unique<std::recursive_mutex>();
    return *slot;
}

namespace paths {
namespace {
std::atomic<bool> refusedBefore{false};
}  // namespace

fs::path dataRoot() { return envPath("XDG_DATA_HOME", ".local/share") / "Quenby"; }
fs::path configRoot() { return envPath("XDG_CONFIG_HOME", ".config") / "Quenby"; }
fs::path cacheRoot() { return envPath("XDG_CACHE_HOME", ".cache") / "Quenby"; }
fs::path runtimeDirectory() {
    const char* v = std::getenv("XDG_RUNTIME_DIR");
    if (v && *v && fs::path(v).is_absolute()) return fs::path(v);
    const fs::path temporary = fs::temp_directory_path();
    const std::string base = "quenby-" + std::to_string(::getuid());
    constexpr int kAlternatives = 7;
    for (int i = 0; i <= kAlternatives; ++i) {
        const fs::path candidate = temporary / (i == 0 ? base : base + "-" + std::to_string(i));
        // Made here or already there: either way it is checked before use.
        ::mkdir(candidate.c_str(), 0700);
        if (isPrivateFolder(candidate)) {
            refusedBefore.store(false);
            return candidate;
        }
    }
    // Said once until a folder is found again: the panel asks every few seconds.
    if (!refusedBefore.exchange(true))
        Logger("foundation").error("No private runtime folder: every " + privateValue((temporary / base).string()) +
                                   " folder belongs to someone else, is a link or is open to others");
    errno = EACCES;
    throwErrno("find a private runtime folder in", temporary);
}
}  // namespace paths

bool isPrivateFolder(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::optional<InstanceLock> InstanceLock::tryAcquire(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throwErrno("open lock file", path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return std::nullopt;
        errno = e;
        throwErrno("lock", path);
    }
    return InstanceLock(fd);
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace quenby
