#include "QuenbyApp/shell/AmbrelRuntimeEnvironment.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyApp/shell/ApplicationRelauncher.h"
#include "QuenbyCore/events/ObservationSettings.h"
#include "QuenbyCore/foundation/ChildProcess.h"
#include "QuenbyCore/foundation/FileIO.h"

namespace quenby::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRemovableMediaMessage = "当前运行的是安装盘里的副本。安装后才能稳定使用系统权限。";
constexpr const char* kNotInstalledMessage = "当前副本还没有安装，完成安装后系统权限才能稳定生效。";
// Folders the system's package manager or an administrator installs into.
const fs::path kSystemPrefixes[] = {"/usr", "/opt"};
constexpr auto kIdentityDeadline = std::chrono::seconds(20);
constexpr size_t kChunk = 1 << 20;

// Whether `path` is `folder` or lies inside it (both lexically normal).
bool isWithin(const fs::path& path, const fs::path& folder) {
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::weakly_canonical(path, error);
    return (error ? path : result).lexically_normal();
}

// A copy installed from a build tree lies near its CMakeCache.txt: in the
// folder holding the copy (or the build's own program) or one of its next
// three parents. Farther up counts as unrelated, so a copy unpacked somewhere
// below a checkout still installs.
bool inBuildTree(const fs::path& copyOrProgram) {
    constexpr int kFolders = 4;
    std::error_code error;
    fs::path folder = copyOrProgram.parent_path();
    for (int i = 0; i < kFolders && !folder.empty(); ++i) {
        if (fs::exists(folder / "CMakeCache.txt", error)) return true;
        if (folder == folder.root_path()) break;
        folder = folder.parent_path();
    }
    return false;
}

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

// The step and path go to the log; the error passes on with its own description.
[[noreturn]] void throwError(std::error_code error, const std::string& what, const fs::path& path) {
    AmbrelLog::lifecycle().error("Installation: " + what + " " + privateValue(path.string()) + " failed: " +
                                 error.message());
    throw std::system_error(error);
}

[[noreturn]] void throwErrno(const std::string& what, const fs::path& path) {
    throwError(std::error_code(errno, std::generic_category()), what, path);
}

[[noreturn]] void throwInstallationError(AmbrelInstallationError::Kind kind, const std::string& reason) {
    AmbrelLog::lifecycle().error("Installation refused: " + privateValue(reason));
    throw AmbrelInstallationError(kind);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

void checkStop(std::stop_token stop) {
    if (stop.stop_requested()) throw std::system_error(std::make_error_code(std::errc::operation_canceled));
}

// Reads up to `size` bytes; fewer only at the end of the file.
size_t readChunk(int fd, char* buffer, size_t size, const fs::path& path) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno("read", path);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Copies one file into a new file (never through a link that is in the way),
// executable for everyone when the source is executable, then fsyncs it.
void copyMember(const fs::path& source, const fs::path& target, std::stop_token stop) {
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) throwErrno("open", source);
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) throwErrno("stat", source);
    if (!S_ISREG(info.st_mode))
        throwInstallationError(AmbrelInstallationError::Kind::invalidSource, source.string() + " is no regular file");
    const mode_t mode = (info.st_mode & 0111) ? 0755 : 0644;
    FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (out.get() < 0) throwErrno("create", target);
    if (::fchmod(out.get(), mode) != 0) throwErrno("chmod", target);
    std::string buffer(kChunk, '\0');
    uint64_t offset = 0;
    for (;;) {
        checkStop(stop);
        const size_t n = readChunk(in.get(), buffer.data(), buffer.size(), source);
        if (n == 0) break;
        if (writeAll(out.get(), std::string_view(buffer.data(), n), offset) < n) throwErrno("write", target);
        offset += n;
    }
    if (::fsync(out.get()) != 0) throwErrno("fsync", target);
}

// Whether the two files hold the same bytes.
bool sameContents(const fs::path& a, const fs::path& b, std::stop_token stop) {
    FileDescriptor first(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
    FileDescriptor second(::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (first.get() < 0 || second.get() < 0) return false;
    std::string x(kChunk, '\0'), y(kChunk, '\0');
    for (;;) {
        checkStop(stop);
        const size_t n = readChunk(first.get(), x.data(), x.size(), a);
        const size_t m = readChunk(second.get(), y.data(), y.size(), b);
        if (n != m || x.compare(0, n, y, 0, m) != 0) return false;
        if (n == 0) return true;
    }
}

// Removes the temporary folder (or the old copy moved there) unless released.
class RemoveOnExit {
public:
    explicit RemoveOnExit(fs::path path) : path_(std::move(path)) {}
    ~RemoveOnExit() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;

private:
    fs::path path_;
};

}  // namespace

fs::path AmbrelRuntimeEnvironment::swapIntoPlace(const fs::path& copy, const fs::path& target) {
    struct stat info {};
    const bool exists = ::lstat(target.c_str(), &info) == 0;
    if (!exists) {
        if (::rename(copy.c_str(), target.c_str()) != 0) throwErrno("rename", target);
        return copy;
    }
    if (::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) return copy;
    if (errno != EINVAL && errno != ENOSYS) throwErrno("exchange", target);
    // A file system without the exchange: the old copy moves aside first and
    // comes back when the new one cannot take its place.
    std::string aside = (target.parent_path() / ".Ambrel-old-XXXXXX").string();
    if (!::mkdtemp(aside.data())) throwErrno("create", target.parent_path());
    if (::rename(target.c_str(), aside.c_str()) != 0) {
        const int error = errno;
        ::rmdir(aside.c_str());
        errno = error;
        throwErrno("move aside", target);
    }
    if (::rename(copy.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::rename(aside.c_str(), target.c_str());
        errno = error;
        throwErrno("rename", target);
    }
    // The caller decides what of the old contents may go.
    if (::rename(aside.c_str(), copy.c_str()) != 0) return aside;
    return copy;
}


namespace {

// The escapes a desktop entry's string value takes (backslash, newline, tab, return).
std::string escapeStringValue(const std::string& value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// One quoted argument of Exec: quoting first, then the field-code escape,
// then the string escapes (which a reader undoes first).
std::string execArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string fieldCodesEscaped;
    for (const char c : quoted) {
        fieldCodesEscaped += c;
        if (c == '%') fieldCodesEscaped += '%';
    }
    return escapeStringValue(fieldCodesEscaped);
}

}  // namespace

// ---- Errors ----

const char* AmbrelInstallationError::description(Kind kind) {
    switch (kind) {
        case Kind::invalidSource: return "当前副本不是完整的Ambrel应用。";
        case Kind::noWritableApplicationsDirectory: return "没有找到可写入的“应用程序”目录。";
        case Kind::copiedApplicationInvalid: return "安装后的应用完整性校验未通过。";
        case Kind::sharedFolder:
            return "此副本所在的文件夹还存放着其他文件，不能自行更新。请用新安装包重新安装，或把Ambrel安装到 "
                   "~/.local/opt/Ambrel 后再检查更新。";
    }
    return "";
}

// ---- Environment ----

const std::vector<fs::path>& AmbrelRuntimeEnvironment::bundleMembers() {
    static const std::vector<fs::path> members = {
        programMember(),
        fs::path("share/applications") / (std::string(kQuenbyApplicationIdentifier) + ".desktop"),
        iconMember(),
        fs::path("share/ambrel/installation.json"),
        fs::path("bin/ambrel-info.json"),
    };
    return members;
}

fs::path AmbrelRuntimeEnvironment::iconMember() {
    return fs::path("share/icons/hicolor/scalable/apps") / (std::string(kQuenbyApplicationIdentifier) + ".svg");
}

AmbrelRuntimeEnvironment AmbrelRuntimeEnvironment::current() {
    Locations locations;
    locations.program = ApplicationRelauncher::currentProgram();
    locations.home = homeFolder();
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    locations.dataHome = dataHome && *dataHome && fs::path(dataHome).is_absolute()
                             ? fs::path(dataHome)
                             : locations.home / ".local" / "share";
    return AmbrelRuntimeEnvironment(std::move(locations));
}

AmbrelRuntimeEnvironment::AmbrelRuntimeEnvironment(Locations locations) : locations_(std::move(locations)) {
    const fs::path folder = locations_.program.parent_path();
    if (locations_.program.filename() != programMember().filename() || folder.filename() != "bin") {
        runsFromBuildTree_ = inBuildTree(locations_.program);
        return;
    }
    bundle_ = folder.parent_path();
    if (inBuildTree(*bundle_)) return;
    const fs::path place = resolved(*bundle_);
    if (isWithin(place, resolved(installedBundle()))) return;
    for (const auto& prefix : kSystemPrefixes)
        if (isWithin(place, prefix)) return;
    requiresInstallation_ = true;
}

std::optional<std::string> AmbrelRuntimeEnvironment::installationMessage() const {
    if (!requiresInstallation_) return std::nullopt;
    // Removable media is the nearest thing to an installation disk image here.
    const std::string path = bundle_->string();
    if (path.starts_with("/media/") || path.starts_with("/run/media/")) return std::string(kRemovableMediaMessage);
    return std::string(kNotInstalledMessage);
}

fs::path AmbrelRuntimeEnvironment::desktopEntryFile() const {
    return locations_.dataHome / "applications" / (std::string(kQuenbyApplicationIdentifier) + ".desktop");
}

std::string AmbrelRuntimeEnvironment::desktopEntry(const fs::path& program, const std::string& icon) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.5\n"
           "Name=Ambrel\n"
           "Exec=" +
           execArgument(program.string()) +
           "\n"
           "Icon=" +
           escapeStringValue(icon) +
           "\n"
           "Terminal=false\n"
           "Categories=Office;Utility;\n";
}

void AmbrelRuntimeEnvironment::verifyCopy(const fs::path& source, const fs::path& copy, std::stop_token stop) const {
    for (const auto& member : bundleMembers()) {
        std::error_code error;
        if (!fs::exists(copy / member, error)) continue;
        if (!sameContents(source / member, copy / member, stop))
            throwInstallationError(AmbrelInstallationError::Kind::copiedApplicationInvalid,
                                   member.string() + " differs from the running copy");
    }
    verifyProgramIdentity(copy / programMember(), stop);
}

void AmbrelRuntimeEnvironment::verifyProgramIdentity(const fs::path& program, std::stop_token stop) {
    // No code signatures here: the copied program itself must answer with
    // this application's identifier.
    ChildProcessOptions options;
    options.arguments = {program.string(), "--print-bundle-id"};
    std::optional<ChildProcess> child;
    try {
        child.emplace(options);
    } catch (const std::system_error& e) {
        throwError(e.code(), "start", program);
    }
    child->setInput({}, true);
    const auto end = child->pump(ChildProcess::Clock::now() + kIdentityDeadline, stop);
    if (end != ChildProcess::PumpEnd::finished) {
        child->endGroup();
        checkStop(stop);
        throwInstallationError(AmbrelInstallationError::Kind::copiedApplicationInvalid,
                               "the copied program did not answer in time");
    }
    const ChildExit exit = child->reap();
    std::string answer = child->output();
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    if (exit != ChildExit::exitStatus(0) || answer != kQuenbyApplicationIdentifier)
        throwInstallationError(AmbrelInstallationError::Kind::copiedApplicationInvalid,
                               "the copied program answered \"" + answer + "\"");
}

fs::path AmbrelRuntimeEnvironment::installCurrentApplication(std::stop_token stop) const {
    using Kind = AmbrelInstallationError::Kind;
    if (!bundle_) throwInstallationError(Kind::invalidSource, locations_.program.string() + " is not in a copy");
    const fs::path source = *bundle_;
    {
        struct stat info {};
        const fs::path program = source / programMember();
        if (::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(program.c_str(), X_OK) != 0)
            throwInstallationError(Kind::invalidSource, program.string() + " is no executable program");
    }

    const fs::path parent = applicationsFolder();
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) throwError(error, "create", parent);
    if (::access(parent.c_str(), W_OK) != 0)
        throwInstallationError(Kind::noWritableApplicationsDirectory, parent.string() + " is not writable");
    // Already the installed copy: nothing to copy, nothing to rewrite.
    if (resolved(source) == resolved(installedBundle())) return installedProgram();

    std::string temporary = (parent / ".Ambrel-XXXXXX").string();
    if (!::mkdtemp(temporary.data())) throwErrno("create", temporary);
    const fs::path copy = temporary;
    RemoveOnExit cleanup(copy);

    ::chmod(copy.c_str(), 0755);
    for (const auto& member : bundleMembers()) {
        checkStop(stop);
        if (member != programMember() && !fs::exists(source / member, error)) continue;
        fs::path folder = copy;
        for (const auto& part : member.parent_path()) {
            folder /= part;
            if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) throwErrno("create", folder);
        }
        copyMember(source / member, copy / member, stop);
    }
    fsyncDirectory(copy);
    verifyCopy(source, copy, stop);
    checkStop(stop);

    // The old installed copy is this application's own folder: all of it goes.
    if (const fs::path old = swapIntoPlace(copy, installedBundle()); old != copy) fs::remove_all(old, error);
    fsyncDirectory(parent);

    // The menus find the installed copy through its desktop entry.
    const fs::path entry = desktopEntryFile();
    fs::create_directories(entry.parent_path(), error);
    if (error) throwError(error, "create", entry.parent_path());
    const fs::path icon = installedBundle() / iconMember();
    try {
        writeFileAtomically(entry,
                            desktopEntry(installedProgram(),
                                         fs::exists(icon, error) ? icon.string() : kQuenbyApplicationIdentifier),
                            0644);
    } catch (const std::system_error& e) {
        throwError(e.code(), "write", entry);
    }
    return installedProgram();
}

}  // namespace quenby::app
