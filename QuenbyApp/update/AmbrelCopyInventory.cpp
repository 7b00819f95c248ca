#include "QuenbyApp/update/AmbrelCopyInventory.h"

#include <cerrno>
#include <map>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace quenby::app {

namespace fs = std::filesystem;

namespace {

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

int openFolderBelow(int parent, const char* name) {
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

AmbrelCopyInventory::Entry AmbrelCopyInventory::entryOf(fs::path relative, const struct stat& info) {
    return {std::move(relative), info.st_dev, info.st_ino, static_cast<mode_t>(info.st_mode & S_IFMT), info.st_size,
            info.st_mtim, info.st_ctim};
}

bool AmbrelCopyInventory::isListed(const Entry& listed, const struct stat& now) {
    if (now.st_dev != listed.device || now.st_ino != listed.inode || (now.st_mode & S_IFMT) != listed.type)
        return false;
    return S_ISDIR(now.st_mode) ||
           (now.st_size == listed.size && now.st_mtim == listed.modified && now.st_ctim == listed.changed);
}

AmbrelCopyInventory AmbrelCopyInventory::list(const fs::path& folder, const Admit& admit) {
    AmbrelCopyInventory inventory;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) throw std::system_error(errno, std::generic_category(), "lstat");
    inventory.entries_.push_back(entryOf(fs::path(), info));
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, error), end; !error && it != end;
         it.increment(error)) {
        fs::path relative = it->path().lexically_relative(folder);
        if (::lstat(it->path().c_str(), &info) != 0) throw std::system_error(errno, std::generic_category(), "lstat");
        if (admit) admit(relative, info);
        inventory.entries_.push_back(entryOf(std::move(relative), info));
    }
    if (error) throw std::system_error(error, "list");
    return inventory;
}

bool AmbrelCopyInventory::removeFrom(const fs::path& place) const {
    if (entries_.empty()) return false;
    const int root = ::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root < 0) return false;
    struct stat info {};
    if (::fstat(root, &info) != 0 || !isListed(entries_.front(), info)) {
        ::close(root);
        return false;
    }
    std::map<fs::path, const Entry*> byPath;
    for (const Entry& entry : entries_) byPath.emplace(entry.relative, &entry);

    // The listed folders open from `root` down to the one last reached, each
    // opened below the one before and checked to be the folder listed there.
    std::vector<std::pair<fs::path, int>> opened;
    const auto closeBelow = [&](std::size_t depth) {
        while (opened.size() > depth) {
            ::close(opened.back().second);
            opened.pop_back();
        }
    };
    const auto reach = [&](const fs::path& folder) -> int {
        std::size_t depth = 0;
        fs::path walked;
        for (const fs::path& part : folder) {
            walked /= part;
            if (depth < opened.size() && opened[depth].first == walked) {
                ++depth;
                continue;
            }
            closeBelow(depth);
            const int parent = depth == 0 ? root : opened.back().second;
            const int fd = openFolderBelow(parent, part.c_str());
            if (fd < 0) return -1;
            const auto listed = byPath.find(walked);
            if (listed == byPath.end() || ::fstat(fd, &info) != 0 || !isListed(*listed->second, info)) {
                ::close(fd);
                return -1;
            }
            opened.emplace_back(walked, fd);
            ++depth;
        }
        closeBelow(depth);
        return depth == 0 ? root : opened.back().second;
    };

    // Reversed, the listing has every entry before the folder holding it.
    for (auto it = entries_.rbegin(); it + 1 != entries_.rend(); ++it) {
        const int parent = reach(it->relative.parent_path());
        if (parent < 0) continue;
        const fs::path name = it->relative.filename();
        if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !isListed(*it, info)) continue;
        // A failure leaves the entry, and so its folders, in place.
        (void)::unlinkat(parent, name.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0);
    }
    closeBelow(0);
    ::close(root);
    return ::lstat(place.c_str(), &info) == 0 && isListed(entries_.front(), info) && ::rmdir(place.c_str()) == 0;
}

}  // namespace quenby::app
