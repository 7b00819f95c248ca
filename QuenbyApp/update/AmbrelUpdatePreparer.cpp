#include "QuenbyApp/update/AmbrelUpdatePreparer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/UpdateAddress.h"
#include "QuenbyApp/update/UpdateTransfer.h"
#include "QuenbyCore/foundation/FileIO.h"

namespace quenby::app {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Creates the folder and its missing parents as 0700.
void createPrivateFolder(const fs::path& folder) {
    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) throwErrno(partial.string());
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) throwErrno(folder.string());
    if (!S_ISDIR(status.st_mode)) throw std::system_error(ENOTDIR, std::generic_category(), folder.string());
    if ((status.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) throwErrno(folder.string());
}

// The download's temporary file: removed however the preparation ends, unless moved.
class TemporaryDownload {
public:
    explicit TemporaryDownload(const fs::path& folder) {
        std::string pattern = (folder / ".download-XXXXXX").string();
        fd_ = ::mkstemp(pattern.data());
        if (fd_ < 0) throwErrno(pattern);
        path_ = pattern;
    }
    ~TemporaryDownload() {
        closeFile();
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryDownload(const TemporaryDownload&) = delete;
    TemporaryDownload& operator=(const TemporaryDownload&) = delete;

    bool write(std::string_view bytes) {
        const size_t written = writeAll(fd_, bytes, written_);
        written_ += written;
        return written == bytes.size();
    }
    void finish() {
        if (::fsync(fd_) != 0) throwErrno(path_.string());
        closeFile();
    }
    void moveTo(const fs::path& destination) {
        if (::rename(path_.c_str(), destination.c_str()) != 0) throwErrno(destination.string());
        path_.clear();
        fsyncDirectory(destination.parent_path());
    }
    const fs::path& path() const { return path_; }

private:
    void closeFile() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
    uint64_t written_ = 0;
    fs::path path_;
};

}  // namespace

AmbrelUpdateTransferPolicy AmbrelUpdateTransferPolicy::standard() {
    AmbrelUpdateTransferPolicy policy;
#ifdef AMBREL_UPDATE_TEST_AUTHORITY
    if (const char* file = std::getenv("AMBREL_TEST_CA_FILE"); file != nullptr && *file != '\0') {
        policy.extraAuthorityFile = std::string(file);
    }
#endif
    return policy;
}

AmbrelUpdatePreparer::AmbrelUpdatePreparer(fs::path cacheDirectory, AmbrelUpdateTransferPolicy policy)
    : cacheDirectory_(std::move(cacheDirectory)), policy_(std::move(policy)) {}

fs::path AmbrelUpdatePreparer::prepare(const AmbrelUpdateArchive& archive, std::stop_token stop) const {
    if (stop.stop_requested()) throw AmbrelUpdateCancelled();
    createPrivateFolder(cacheDirectory_);
    const fs::path destination = cacheDirectory_ / (archive.identifier() + "." + archive.sourceExtension());

    struct stat existing {};
    if (::lstat(destination.c_str(), &existing) == 0) {
        try {
            (void)archive.verifiedData(destination);
            return destination;
        } catch (const AmbrelUpdateError&) {
            // A stale or damaged copy is replaced below.
        }
        if (::unlink(destination.c_str()) != 0) throwErrno(destination.string());
    }

    TemporaryDownload download(cacheDirectory_);
    const auto result = fetchUpdateResource(archive.sourceURL(), archive.length(), policy_, stop,
                                            [&](std::string_view bytes) { return download.write(bytes); });
    // A body longer than announced fails like a shorter one.
    if (result.overLimit) throw AmbrelUpdateError(AmbrelUpdateError::Code::verificationFailed);
    const auto final = UpdateAddress::parse(result.finalURL);
    if (result.status != 200 || !final || final->scheme != "https") {
        throw AmbrelUpdateError(AmbrelUpdateError::Code::downloadUnavailable);
    }
    download.finish();
    (void)archive.verifiedData(download.path());
    if (stop.stop_requested()) throw AmbrelUpdateCancelled();
    download.moveTo(destination);

    std::error_code error;
    fs::directory_iterator entries(cacheDirectory_, error);
    if (error) throw std::system_error(error, cacheDirectory_.string());
    for (const auto& entry : entries) {
        const fs::path& path = entry.path();
        const std::string extension = path.extension().string();
        if (path != destination && (extension == ".zip" || extension == ".dmg")) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
    return destination;
}

}  // namespace quenby::app
