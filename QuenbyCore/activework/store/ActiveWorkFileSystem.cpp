#include "QuenbyCore/activework/store/ActiveWorkFileSystem.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

#include "QuenbyCore/foundation/FileIO.h"

namespace quenby {

namespace fs = std::filesystem;

ActiveWorkFileSystem& ActiveWorkFileSystem::standard() {
    static ActiveWorkFileSystem instance;
    return instance;
}

std::optional<std::string> ActiveWorkFileSystem::readIfExists(const fs::path& path, Timestamp now, uint64_t maxBytes) {
    return readStoreFile(path, now, maxBytes);
}

bool ActiveWorkFileSystem::exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void ActiveWorkFileSystem::createFolder(const fs::path& path) { createPrivateDirectories(path); }

void ActiveWorkFileSystem::writeAtomically(const fs::path& path, std::string_view bytes) {
    writeFileAtomically(path, bytes, 0600);
}

void ActiveWorkFileSystem::remove(const fs::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw std::system_error(errno, std::generic_category(), "remove " + path.string());
}

fs::path ActiveWorkFileSystem::moveAside(const fs::path& path, Timestamp now, std::string_view reason) {
    return setStoreFileAside(path, now, reason);
}

}  // namespace quenby
