#include "QuenbyCore/foundation/FileIO.h"

#include <atomic>
#include <cerrno>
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

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno("write", path);
        }
        written += static_cast<size_t>(n);
    }
}

void fsyncDirectory(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

fs::path envPath(const char* name, const fs::path& fallbackUnderHome) {
    const char* v = std::getenv(name);
    if (v && *v && fs::path(v).is_absolute()) return fs::path(v);
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / fallbackUnderHome;
}

}  // namespace

void writeFileAtomically(const fs::path& path, std::string_view bytes, mode_t mode) {
    const fs::path dir = path.parent_path();
    std::string tmpl = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) throwErrno("create temporary file for", path);
    try {
        if (::fchmod(fd, mode) != 0) throwErrno("chmod", tmpl);
        writeAll(fd, bytes, tmpl);
        if (::fsync(fd) != 0) throwErrno("fsync", tmpl);
        if (::close(fd) != 0) {
            fd = -1;
            throwErrno("close", tmpl);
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

fs::path moveDamagedFileAside(const fs::path& path, Timestamp now) {
    fs::path target = path;
    target += ".damaged-" + std::to_string(now.wholeUnixSeconds());
    for (int i = 1; fs::exists(target); ++i) {
        target = path;
        target += ".damaged-" + std::to_string(now.wholeUnixSeconds()) + "-" + std::to_string(i);
    }
    if (::rename(path.c_str(), target.c_str()) != 0) throwErrno("move aside", path);
    return target;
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
