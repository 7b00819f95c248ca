#include "QuenbyApp/shell/diagnostics/AmbrelDiagnosticExporter.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>

#include "QuenbyApp/shell/diagnostics/DiagnosticRedaction.h"
#include "QuenbyCore/foundation/ChildProcess.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby::app {

namespace fs = std::filesystem;

AmbrelDiagnosticExportError AmbrelDiagnosticExportError::archive(const std::string& writerMessage) {
    return {Code::archive, writerMessage.empty() ? std::string("诊断包压缩失败。") : writerMessage};
}

AmbrelDiagnosticExportError AmbrelDiagnosticExportError::stopped() {
    return {Code::stopped, "诊断包导出已停止。"};
}

namespace AmbrelDiagnosticExporter {

const std::string& readMeText() {
    static const std::string text =
        "Ambrel诊断包\n"
        "\n"
        "这是由用户主动生成的本地诊断文件，用于定位采集、记忆、Agent 与运行稳定性问题。\n"
        "\n"
        "其中包含：\n"
        "- 最近 24 小时的Ambrel运行日志与崩溃报告\n"
        "- Ambrel在本地保留的结构化异常记录\n"
        "- 原始采集事件（可能包含应用、窗口、网址、可访问性内容与输入节奏）\n"
        "- 完整记忆正文、建议和事项状态\n"
        "- Ambrel配置与 Agent 连接状态\n"
        "\n"
        "其中不包含：\n"
        "- Ambrel管理的 CLI 安装目录\n"
        "- Codex、Claude Code、Pellen CLI 等外部 Agent 的 Token、Cookie 或登录目录\n"
        "\n"
        "请仅将这个文件发送给你信任的接收方。问题排查结束后可直接删除。";
    return text;
}

namespace {

constexpr size_t kChunk = 64 * 1024;

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw AmbrelDiagnosticExportError::stopped();
}

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A private folder that must not exist yet.
void makePrivateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0) throwErrno("mkdir " + folder.string());
    // The umask may have taken bits away; never adds any.
    if (::chmod(folder.c_str(), 0700) != 0) throwErrno("chmod " + folder.string());
}

// Removes a folder (or file) on every exit of its scope; a failure is ignored.
class RemovedOnExit {
public:
    explicit RemovedOnExit(fs::path path) : path_(std::move(path)) {}
    ~RemovedOnExit() {
        if (path_.empty()) return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    void keep() { path_.clear(); }
    RemovedOnExit(const RemovedOnExit&) = delete;
    RemovedOnExit& operator=(const RemovedOnExit&) = delete;

private:
    fs::path path_;
};

// Work folders of an export that never reached its end (the process died).
void removeLeftoverWorkFolders(const fs::path& workRoot) {
    std::error_code error;
    for (fs::directory_iterator it(workRoot, error), end; !error && it != end; it.increment(error)) {
        if (!it->path().filename().string().starts_with(kWorkFolderPrefix)) continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);  // a link is removed, never followed
    }
}

void waitInterruptibly(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, duration, [] { return false; });
}

using ItemCopier = std::function<void(const fs::path&, const fs::path&)>;

ItemCopier copier(const Options& options) {
    return options.copyItem ? options.copyItem : ItemCopier(diagnostics::copyRedactedItem);
}

bool existsWithoutFollowing(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return !error && fs::exists(status) && !fs::is_symlink(status);
}

// Copies the item, and once more after the pause when that fails; a partial
// result of the first attempt is removed first.
void copyWithRetry(const Options& options, const fs::path& source, const fs::path& destination,
                   const std::stop_token& stop) {
    const ItemCopier copy = copier(options);
    try {
        copy(source, destination);
        return;
    } catch (const std::exception&) {
        std::error_code ignored;
        fs::remove_all(destination, ignored);
    }
    if (options.pause)
        options.pause(kRetryPause, stop);
    else
        waitInterruptibly(kRetryPause, stop);
    throwIfStopped(stop);
    copy(source, destination);
}

// ---- The zip archive ----

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

[[noreturn]] void throwArchiveError(archive* a) {
    const char* message = archive_error_string(a);
    throw AmbrelDiagnosticExportError::archive(message ? text::sanitizeUTF8(message) : std::string());
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the failure.
    void close() {
        const int fd = std::exchange(fd_, -1);
        if (fd >= 0 && ::close(fd) != 0) throwErrno("close");
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

private:
    int fd_;
};

time_t modificationTime(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

void writeHeader(archive* a, const std::string& name, mode_t type, mode_t permissions, int64_t size, time_t mtime) {
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), type);
    archive_entry_set_perm(entry.get(), permissions);
    archive_entry_set_size(entry.get(), size);
    archive_entry_set_mtime(entry.get(), mtime, 0);
    if (archive_write_header(a, entry.get()) < ARCHIVE_WARN) throwArchiveError(a);
}

void writeFileEntry(archive* a, const fs::path& file, const std::string& name, const std::stop_token& stop) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) throwErrno("open " + file.string());
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throwErrno("stat " + file.string());
    // Private data stays private wherever the package is unpacked.
    writeHeader(a, name, AE_IFREG, 0600, info.st_size, info.st_mtime);
    std::string buffer(kChunk, '\0');
    int64_t left = info.st_size;
    while (left > 0) {
        throwIfStopped(stop);
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno("read " + file.string());
        }
        if (n == 0) break;  // shrank meanwhile: the zip writer pads nothing, so stop here
        const size_t take = static_cast<size_t>(std::min<int64_t>(n, left));
        if (archive_write_data(a, buffer.data(), take) < 0) throwArchiveError(a);
        left -= static_cast<int64_t>(take);
    }
    if (left > 0) throw AmbrelDiagnosticExportError::archive({});
}

// Adds `folder`'s content under `prefix`, names in byte order; links and
// special files are left out, never followed.
void addFolder(archive* a, const fs::path& folder, const std::string& prefix, const std::stop_token& stop) {
    std::vector<fs::directory_entry> entries;
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry);
    std::ranges::sort(entries, {}, [](const fs::directory_entry& e) { return e.path().filename().string(); });
    for (const auto& entry : entries) {
        throwIfStopped(stop);
        const std::string name = prefix + entry.path().filename().string();
        const fs::file_status status = entry.symlink_status();
        if (fs::is_directory(status)) {
            writeHeader(a, name + "/", AE_IFDIR, 0700, 0, modificationTime(entry.path()));
            addFolder(a, entry.path(), name + "/", stop);
        } else if (fs::is_regular_file(status)) {
            writeFileEntry(a, entry.path(), name, stop);
        }
    }
}

// Writes `folder` (itself at the top) as a zip archive to a private temporary
// file beside `destination`, then renames it over the destination.
void writeArchive(const fs::path& folder, const fs::path& destination, const std::stop_token& stop) {
    const fs::path parent = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    std::string pattern = (parent / ("." + destination.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));  // mode 0600
    if (fd.get() < 0) throwErrno("mkstemp " + pattern);
    const fs::path temporary = pattern;
    RemovedOnExit temporaryGuard(temporary);
    if (::fchmod(fd.get(), 0600) != 0) throwErrno("chmod " + pattern);

    std::unique_ptr<archive, ArchiveDeleter> a(archive_write_new());
    if (!a) throw AmbrelDiagnosticExportError::archive({});
    // Names are flagged as UTF-8 whatever the locale; no padding after the end.
    if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
        archive_write_set_format_option(a.get(), "zip", "hdrcharset", "UTF-8") != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
        archive_write_open_fd(a.get(), fd.get()) != ARCHIVE_OK)
        throwArchiveError(a.get());
    const std::string top = folder.filename().string() + "/";
    writeHeader(a.get(), top, AE_IFDIR, 0700, 0, modificationTime(folder));
    addFolder(a.get(), folder, top, stop);
    throwIfStopped(stop);
    if (archive_write_close(a.get()) != ARCHIVE_OK) throwArchiveError(a.get());

    if (::fsync(fd.get()) != 0) throwErrno("fsync " + pattern);
    fd.close();
    throwIfStopped(stop);
    if (::rename(temporary.c_str(), destination.c_str()) != 0) throwErrno("rename " + destination.string());
    temporaryGuard.keep();
    fsyncDirectory(parent);
}

}  // namespace

std::string captureVersion(const fs::path& executable, std::chrono::milliseconds timeout, std::stop_token stop) {
    ChildProcessOptions options;
    options.arguments = {executable.string(), "--version"};
    options.maxOutputBytes = 1u << 20;
    std::unique_ptr<ChildProcess> child;
    try {
        child = std::make_unique<ChildProcess>(options);
    } catch (const std::system_error& e) {
        return "读取失败：" + e.code().message();
    } catch (const std::exception& e) {
        return "读取失败：" + text::sanitizeUTF8(e.what());
    }
    child->setInput({}, true);
    const ChildProcess::PumpEnd end = child->pump(ChildProcess::Clock::now() + timeout, stop);
    // Whatever the program left behind in its group ends with it.
    child->endGroup();
    if (end == ChildProcess::PumpEnd::stopped) throw AmbrelDiagnosticExportError::stopped();
    if (end == ChildProcess::PumpEnd::timedOut) return "读取超时";
    const std::string output = child->output() + child->errorOutput();
    if (!text::isValidUTF8(output)) return "未返回版本信息";
    const std::string version = text::trimmed(output);
    if (version.empty()) return "未返回版本信息";
    return text::characterPrefix(version, kVersionCharacterLimit);
}

std::string agentVersionsText(const std::vector<AmbrelDiagnosticSnapshot::Agent>& agents,
                              std::chrono::milliseconds probeTimeout, std::stop_token stop) {
    std::string out;
    for (size_t i = 0; i < agents.size(); ++i) {
        throwIfStopped(stop);
        const auto& agent = agents[i];
        if (i > 0) out += "\n\n";
        out += agent.name + " [" + agent.kind + "]";
        if (agent.executablePath.empty() || !isExecutableRegularFile(agent.executablePath)) {
            out += ": 未检测到可执行文件";
            continue;
        }
        out += "\n路径：" + agent.executablePath + "\n版本：" +
               captureVersion(agent.executablePath, probeTimeout, stop);
    }
    return out + "\n";
}

std::string inventoryText(std::vector<std::string> copiedNames, const fs::path& dataRoot) {
    std::ranges::sort(copiedNames);
    auto join = [](const auto& names) {
        std::string joined;
        for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + std::string(name);
        return joined;
    };
    return "已包含：" + join(copiedNames) + "\n明确排除：" + join(excludedNames) + "\n本地数据来源：" +
           dataRoot.string();
}

void exportPackage(const fs::path& destination, const AmbrelDiagnosticSnapshot& snapshot, const fs::path& dataRoot,
                   const Options& options, std::stop_token stop) {
    throwIfStopped(stop);
    const fs::path workRoot = options.workRoot.empty() ? paths::cacheRoot() : options.workRoot;
    createPrivateDirectories(workRoot);
    removeLeftoverWorkFolders(workRoot);
    const fs::path work = workRoot / (std::string(kWorkFolderPrefix) + Uuid::random().string());
    makePrivateFolder(work);
    RemovedOnExit workGuard(work);

    const fs::path package = work / kPackageFolder;
    makePrivateFolder(package);
    writeFileAtomically(package / "diagnostics.json", diagnosticsFileText(snapshot));
    writeFileAtomically(package / "请先阅读.txt", readMeText());

    const fs::path localData = package / "本地数据";
    makePrivateFolder(localData);
    std::vector<std::string> copied;
    for (const char* name : includedNames) {
        throwIfStopped(stop);
        if (!existsWithoutFollowing(dataRoot / name)) continue;
        copyWithRetry(options, dataRoot / name, localData / name, stop);
        copied.emplace_back(name);
    }

    const fs::path logs = package / "日志";
    makePrivateFolder(logs);
    throwIfStopped(stop);
    diagnostics::collectJournal(logs / "统一日志-最近24小时.jsonl", snapshot.generatedAt.addingSeconds(-24 * 3600));
    throwIfStopped(stop);
    diagnostics::collectCrashReports(logs);
    throwIfStopped(stop);
    // Preferences and agent versions never end the export.
    const fs::path preferences =
        options.preferencesFile.empty() ? JsonFilePreferences::defaultFile() : options.preferencesFile;
    if (existsWithoutFollowing(preferences)) {
        const fs::path copy = logs / "应用偏好.json";
        try {
            copier(options)(preferences, copy);
        } catch (const std::exception&) {
            std::error_code ignored;
            fs::remove_all(copy, ignored);
        }
    }
    const std::string versions = agentVersionsText(snapshot.agents, options.probeTimeout, stop);
    try {
        writeFileAtomically(logs / "Agent 版本.txt", versions);
    } catch (const std::system_error&) {
    }

    writeFileAtomically(package / "文件清单.txt", inventoryText(copied, dataRoot));
    throwIfStopped(stop);
    writeArchive(package, destination, stop);
}

}  // namespace AmbrelDiagnosticExporter

}  // namespace quenby::app
