#include "QuenbyApp/shell/diagnostics/DiagnosticRedactionFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>

namespace quenby::app::diagnostics {

void throwFileError(const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

OwnedDescriptor::~OwnedDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

PackageFile::PackageFile(std::filesystem::path path, Creation creation) : path_(std::move(path)) {
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (creation == Creation::replace ? O_TRUNC : O_EXCL);
    const int fd = ::open(path_.c_str(), flags, 0600);
    if (fd < 0) throwFileError("create", path_);
    // A replaced file keeps its old mode otherwise.
    if (::fchmod(fd, 0600) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        throwFileError("chmod", path_);
    }
    file_ = ::fdopen(fd, "w");
    if (!file_) {
        const int error = errno;
        ::close(fd);
        errno = error;
        throwFileError("open", path_);
    }
}

PackageFile::~PackageFile() {
    if (file_) std::fclose(file_);
}

void PackageFile::write(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        throwFileError("write", path_);
}

void PackageFile::close() {
    std::FILE* file = std::exchange(file_, nullptr);
    if (file && std::fclose(file) != 0) throwFileError("close", path_);
}

}  // namespace quenby::app::diagnostics
