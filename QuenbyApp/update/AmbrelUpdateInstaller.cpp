#include "QuenbyApp/update/AmbrelUpdateInstaller.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyApp/shell/AmbrelRuntimeEnvironment.h"
#include "QuenbyApp/update/AmbrelUpdateArchive.h"
#include "QuenbyApp/update/AmbrelUpdateConfiguration.h"
#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyCore/foundation/HttpClient.h"

namespace quenby::app {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kInfoFileLimit = 64 * 1024;

[[noreturn]] void refuse(AmbrelUpdateError::Code code, const std::string& reason) {
    AmbrelLog::lifecycle().error("Update install refused: " + privateValue(reason));
    throw AmbrelUpdateError(code);
}

[[noreturn]] void refuseArchive(const std::string& reason) {
    refuse(AmbrelUpdateError::Code::verificationFailed, reason);
}

void checkStop(std::stop_token stop) {
    if (stop.stop_requested()) throw AmbrelUpdateCancelled();
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool endsWithDiskImage(const std::string& text) {
    const std::string lower = lowered(text);
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".dmg") == 0;
}

// The hand-off server's address: plain http on 127.0.0.1 and nothing else.
void checkHandOffAddress(const std::string& address) {
    const auto parts = HttpClient::parseUrl(address);
    if (!parts || parts->scheme != "http" || parts->host != "127.0.0.1" || parts->user || parts->password ||
        parts->query || parts->fragment)
        refuse(AmbrelUpdateError::Code::downloadUnavailable, "not the hand-off address: " + address);
}

struct ArchiveReader {
    archive* handle = archive_read_new();
    ~ArchiveReader() { archive_read_free(handle); }
};

struct DiskWriter {
    archive* handle = archive_write_disk_new();
    ~DiskWriter() { archive_write_free(handle); }
};

class FolderGuard {
public:
    explicit FolderGuard(fs::path folder) : folder_(std::move(folder)) {}
    ~FolderGuard() {
        if (folder_.empty()) return;
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;
    void release() { folder_.clear(); }

private:
    fs::path folder_;
};

// Writes the zip's entries below the current folder of this thread.
void writeEntries(const std::string& zip, std::size_t maximumEntries, std::uint64_t maximumBytes,
                  std::stop_token stop) {
    ArchiveReader reader;
    archive_read_support_format_zip(reader.handle);
    if (archive_read_open_memory(reader.handle, zip.data(), zip.size()) != ARCHIVE_OK)
        refuseArchive(std::string("unreadable archive: ") + archive_error_string(reader.handle));

    DiskWriter writer;
    // Paths stay inside the folder; nothing of owners, ACLs, flags or
    // extended attributes is restored.
    archive_write_disk_set_options(writer.handle, ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                      ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_PERM);

    std::size_t entries = 0;
    std::uint64_t written = 0;
    for (;;) {
        checkStop(stop);
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader.handle, &entry);
        if (next == ARCHIVE_EOF) break;
        if (next != ARCHIVE_OK) refuseArchive(std::string("unreadable entry: ") + archive_error_string(reader.handle));
        if (++entries > maximumEntries) refuseArchive("more than " + std::to_string(maximumEntries) + " entries");

        const char* name = archive_entry_pathname(entry);
        const auto type = archive_entry_filetype(entry);
        if (!name || !*name) refuseArchive("an entry without a name");
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || (type != AE_IFREG && type != AE_IFDIR))
            refuseArchive(std::string("not a regular file or folder: ") + name);
        // No set-id or sticky bits, and only the two modes a copy needs.
        const bool executable = (archive_entry_perm(entry) & 0111) != 0;
        archive_entry_set_perm(entry, type == AE_IFDIR || executable ? 0755 : 0644);

        if (archive_write_header(writer.handle, entry) != ARCHIVE_OK)
            refuseArchive(std::string("entry refused: ") + name + ": " + archive_error_string(writer.handle));
        if (type == AE_IFREG) {
            for (;;) {
                checkStop(stop);
                const void* block = nullptr;
                size_t size = 0;
                la_int64_t offset = 0;
                const int read = archive_read_data_block(reader.handle, &block, &size, &offset);
                if (read == ARCHIVE_EOF) break;
                if (read != ARCHIVE_OK)
                    refuseArchive(std::string("unreadable data: ") + name + ": " +
                                  archive_error_string(reader.handle));
                // Counted before the bytes land, so a bomb stops at the cap.
                written += size;
                if (written > maximumBytes) refuseArchive("more than " + std::to_string(maximumBytes) + " bytes");
                if (archive_write_data_block(writer.handle, block, size, offset) != ARCHIVE_OK) {
                    const int error = archive_errno(writer.handle);
                    if (error != 0) throw std::system_error(error, std::generic_category(), "write");
                    refuseArchive(std::string("cannot write: ") + name);
                }
            }
        }
        if (archive_write_finish_entry(writer.handle) != ARCHIVE_OK)
            refuseArchive(std::string("entry not finished: ") + name + ": " + archive_error_string(writer.handle));
    }
    if (archive_write_close(writer.handle) != ARCHIVE_OK)
        refuseArchive(std::string("unpacking not finished: ") + archive_error_string(writer.handle));
}

// What the unpacked tree may hold: folders and single-linked regular files;
// folders get 0755 (also those made for entries without their own).
void normaliseTree(const fs::path& folder) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, error), end; !error && it != end;
         it.increment(error)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0)
            throw std::system_error(errno, std::generic_category(), "lstat");
        if (S_ISDIR(info.st_mode)) {
            if (::chmod(it->path().c_str(), 0755) != 0)
                throw std::system_error(errno, std::generic_category(), "chmod");
        } else if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || (info.st_mode & 07000) != 0) {
            refuseArchive("unexpected member " + it->path().string());
        }
    }
    if (error) throw std::system_error(error);
}

// Whether `relative` names a copy's member (a file) or a folder on the way to one.
bool isMemberPath(const fs::path& relative, bool folder) {
    for (const auto& member : AmbrelRuntimeEnvironment::bundleMembers()) {
        if (!folder) {
            if (relative == member) return true;
            continue;
        }
        const auto [end, memberRest] = std::mismatch(relative.begin(), relative.end(), member.begin(), member.end());
        if (end == relative.end() && memberRest != member.end()) return true;
    }
    return false;
}

// The most entries a copy's folder may hold: an archive's own cap and some room.
constexpr std::size_t kMaximumListedEntries = 20'000;

[[noreturn]] void refuseFolder(AmbrelInstallationError::Kind kind, const fs::path& folder, const std::string& reason) {
    AmbrelLog::lifecycle().error("Update refused for " + privateValue(folder.string()) + ": " + reason);
    throw AmbrelInstallationError(kind);
}

bool isExecutableFile(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

AmbrelUpdateInstaller::AmbrelUpdateInstaller(AmbrelUpdateInstallSettings settings) : settings_(std::move(settings)) {}

void AmbrelUpdateInstaller::setVerification(std::string publicKey, std::string channel) {
    settings_.publicKey = std::move(publicKey);
    settings_.channel = std::move(channel);
}

AmbrelCopyInventory AmbrelUpdateInstaller::listOwnFolder() const {
    using Kind = AmbrelInstallationError::Kind;
    const fs::path& folder = settings_.runningCopy;
    // A copy not laid out as a folder (a loose build output) is never replaced.
    if (folder.empty()) refuseFolder(Kind::invalidSource, folder, "no folder");
    struct stat root {};
    if (::lstat(folder.c_str(), &root) != 0 || !S_ISDIR(root.st_mode))
        refuseFolder(Kind::invalidSource, folder, "not a folder");
    // The installed copy is the application's own whatever it holds; the same
    // folder, not a link to another one.
    struct stat installed {};
    const bool isInstalledCopy = !settings_.installedCopy.empty() &&
                                 ::lstat(settings_.installedCopy.c_str(), &installed) == 0 &&
                                 S_ISDIR(installed.st_mode) && installed.st_dev == root.st_dev &&
                                 installed.st_ino == root.st_ino;

    std::size_t listed = 1;
    try {
        return AmbrelCopyInventory::list(folder, [&](const fs::path& relative, const struct stat& info) {
            // Something mounted inside is never the copy's own.
            if (info.st_dev != root.st_dev) refuseFolder(Kind::sharedFolder, folder, "a mount inside");
            const bool isFolder = S_ISDIR(info.st_mode);
            if (!isInstalledCopy && !((isFolder || S_ISREG(info.st_mode)) && isMemberPath(relative, isFolder)))
                refuseFolder(Kind::sharedFolder, folder, "holds " + relative.string());
            if (listed++ >= kMaximumListedEntries) refuseFolder(Kind::sharedFolder, folder, "too many entries");
        });
    } catch (const std::system_error& e) {
        refuseFolder(Kind::sharedFolder, folder, std::string("cannot be listed: ") + e.what());
    }
}

std::optional<AmbrelInstallationError> AmbrelUpdateInstaller::refusal() const {
    try {
        listOwnFolder();
        return std::nullopt;
    } catch (const AmbrelInstallationError& refused) {
        return refused;
    }
}

fs::path AmbrelUpdateInstaller::extract(const AmbrelUpdateItem& item, const std::string& address,
                                        std::stop_token stop) {
    // Nothing is fetched for a copy that could not take the update.
    listOwnFolder();
    const AmbrelUpdateArchive archive(item, settings_.publicKey, settings_.channel);
    checkHandOffAddress(address);
    // Linux installs no disk images; only the zip is read.
    if (endsWithDiskImage(address) || lowered(archive.sourceExtension()) != "zip")
        refuseArchive("not a zip archive: " + archive.sourceURL());
    checkStop(stop);

    HttpClientPolicy policy;
    policy.allowsLoopbackHttp = true;
    policy.idleTimeout = std::chrono::seconds(30);
    policy.totalTimeout = std::chrono::seconds(180);
    policy.maxBodyBytes = static_cast<std::size_t>(archive.length());
    const HttpClient client(policy);
    HttpResponse response;
    try {
        response = client.perform(HttpRequest{.url = address}, stop);
    } catch (const HttpTransportError& e) {
        if (e.kind() == HttpTransportError::Kind::cancelled) throw AmbrelUpdateCancelled();
        throw;
    }
    if (response.status != 200)
        refuse(AmbrelUpdateError::Code::downloadUnavailable, "hand-off status " + std::to_string(response.status));
    if (response.bodyOverLimit) refuseArchive("hand-off body longer than announced");
    archive.verify(response.body);
    checkStop(stop);

    const fs::path parent = settings_.runningCopy.parent_path();
    std::string name = (parent / (std::string(folderPrefix) + "XXXXXX")).string();
    if (!::mkdtemp(name.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    const fs::path folder = name;
    FolderGuard guard(folder);
    unpack(response.body, folder, stop);
    normaliseTree(folder);
    checkCopy(folder, item, stop);
    if (::chmod(folder.c_str(), 0755) != 0) throw std::system_error(errno, std::generic_category(), "chmod");
    checkStop(stop);
    {
        std::lock_guard lock(mutex_);
        unpacked_.insert(folder);
    }
    guard.release();
    return folder;
}

void AmbrelUpdateInstaller::unpack(const std::string& zip, const fs::path& folder, std::stop_token stop) const {
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) throw std::system_error(errno, std::generic_category(), "open");
    std::exception_ptr failure;
    // libarchive writes relative to the current folder. A thread of its own
    // with its own current folder (unshare(CLONE_FS)) keeps the rest of the
    // process where it is, and the secure flags then bind to `folder`.
    std::thread worker([&] {
        try {
            if (::unshare(CLONE_FS) != 0) throw std::system_error(errno, std::generic_category(), "unshare");
            ::umask(022);
            if (::fchdir(folderFd) != 0) throw std::system_error(errno, std::generic_category(), "fchdir");
            writeEntries(zip, settings_.maximumEntries, settings_.maximumUnpackedBytes, stop);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    ::close(folderFd);
    if (failure) std::rethrow_exception(failure);
}

void AmbrelUpdateInstaller::checkCopy(const fs::path& folder, const AmbrelUpdateItem& item,
                                      std::stop_token stop) const {
    const fs::path program = folder / AmbrelRuntimeEnvironment::programMember();
    if (!isExecutableFile(program)) refuseArchive("no executable program in the update");

    const fs::path infoFile = AmbrelUpdateConfiguration::infoFileOf(program);
    struct stat info {};
    if (::lstat(infoFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) > kInfoFileLimit)
        refuseArchive("no information file in the update");
    const nlohmann::json json = AmbrelUpdateConfiguration::readInfo(infoFile);
    const auto text = [&](const char* key) -> std::string {
        const auto found = json.find(key);
        return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    using Keys = AmbrelUpdateConfiguration;
    if (text(Keys::identifierKey) != settings_.identifier || text(Keys::editionKey) != settings_.channel ||
        text(Keys::buildKey) != item.versionString)
        refuseArchive("the update's information file names another copy");

    try {
        AmbrelRuntimeEnvironment::verifyProgramIdentity(program, stop);
    } catch (const AmbrelInstallationError&) {
        refuseArchive("the update's program did not answer with the identifier");
    }
}

bool AmbrelUpdateInstaller::isUnpacked(const fs::path& folder) const {
    std::lock_guard lock(mutex_);
    return unpacked_.contains(folder);
}

void AmbrelUpdateInstaller::discard(const fs::path& extracted) {
    {
        std::lock_guard lock(mutex_);
        if (unpacked_.erase(extracted) == 0) return;
    }
    std::error_code ignored;
    fs::remove_all(extracted, ignored);
}

void AmbrelUpdateInstaller::installAndRelaunch(const fs::path& extracted) {
    if (!isUnpacked(extracted)) refuseArchive("not an unpacked update: " + extracted.string());
    // Checked again right before the swap: files may have come since the download.
    const AmbrelCopyInventory old = listOwnFolder();
    const fs::path place = AmbrelRuntimeEnvironment::swapIntoPlace(extracted, settings_.runningCopy);
    {
        std::lock_guard lock(mutex_);
        unpacked_.erase(extracted);
    }
    if (!old.removeFrom(place))
        AmbrelLog::lifecycle().error("Update installed; the old copy holds files it did not hold before: " +
                                     privateValue(place.string()));
    const fs::path program = settings_.runningCopy / AmbrelRuntimeEnvironment::programMember();
    AmbrelLog::lifecycle().info("Update installed; relaunching");
    if (settings_.relaunch) settings_.relaunch(program);
}

}  // namespace quenby::app
