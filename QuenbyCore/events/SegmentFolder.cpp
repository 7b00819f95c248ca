#include "QuenbyCore/events/SegmentFolder.h"

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

void SegmentFolder::forEach(const fs::path& segments, const std::function<void(std::string_view, uint64_t)>& each) {
    DIR* folder = ::opendir(segments.c_str());
    if (!folder) {
        if (errno == ENOENT) return;
        throwErrno("list segments " + segments.string());
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closeFolder(folder, ::closedir);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0) throwErrno("list segments " + segments.string());
            break;
        }
        if (entry->d_name[0] == '.') continue;
        each(entry->d_name, static_cast<uint64_t>(entry->d_ino));
    }
}

std::optional<SegmentMetadata> SegmentFolder::readMetadata(const fs::path& file) {
    try {
        auto bytes = readFileIfExists(file);
        if (!bytes) return std::nullopt;
        return decodeJSON<SegmentMetadata>(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Overwriting the allocated blocks instead of truncating first keeps the next
// fsync of the events file from having to flush this file as well.
void SegmentFolder::writeInPlace(const fs::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throwErrno("open " + file.string());
    try {
        if (writeAll(fd, bytes, 0) < bytes.size()) throwErrno("write " + file.string());
        struct stat st {};
        if (::fstat(fd, &st) != 0) throwErrno("stat " + file.string());
        if (static_cast<size_t>(st.st_size) > bytes.size() && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
            throwErrno("truncate " + file.string());
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throwErrno("close " + file.string());
}

}  // namespace quenby
