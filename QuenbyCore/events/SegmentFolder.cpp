#include "QuenbyCore/events/SegmentFolder.h"

#include <algorithm>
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

std::optional<SegmentMetadata> SegmentFolder::readMetadata(const fs::path& file, Timestamp now) {
    try {
        auto bytes = readStoreFile(file, now, maxMetadataBytes);
        if (!bytes) return std::nullopt;
        return decodeJSON<SegmentMetadata>(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Overwriting the allocated blocks instead of truncating first keeps the next
// fsync of the events file from having to flush this file as well.
void SegmentFolder::writeInPlace(const fs::path& file, std::string_view bytes, Timestamp now) {
    const int fd = openStoreFile(file, O_WRONLY | O_CREAT, 0600, now);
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

uint64_t SegmentFolder::writeRoom(int fd, uint64_t from, uint64_t to) {
    static const std::string feeds(64 * 1024, '\n');
    while (from < to) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(feeds.size(), to - from));
        const size_t written = writeAll(fd, std::string_view(feeds).substr(0, chunk), from);
        from += written;
        if (written < chunk) break;
    }
    return from;
}

}  // namespace quenby
