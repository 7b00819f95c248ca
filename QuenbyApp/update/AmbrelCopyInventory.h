#pragma once

// What a copy's folder held when the update checked it, each entry known by
// more than its inode, so that after the swap exactly that can be removed of
// the old copy: not a file that came since under a listed name, not one that
// reused a listed inode meanwhile, nothing outside the folder through a link.

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace quenby::app {

class AmbrelCopyInventory {
public:
    // Sees each entry below the folder: its path relative to the folder and
    // what lstat found. Throws to refuse the folder.
    using Admit = std::function<void(const std::filesystem::path& relative, const struct stat& info)>;

    // `folder` and everything below it, parents first, never following a
    // link. `admit` (may be empty) sees each entry below the folder before
    // it is noted; what it throws ends the listing. Throws std::system_error
    // when the folder or an entry cannot be read.
    static AmbrelCopyInventory list(const std::filesystem::path& folder, const Admit& admit);

    // The folder itself included.
    std::size_t size() const { return entries_.size(); }

    // Removes of the folder now at `place` (the listed folder, moved) every
    // entry that is still the one listed, deepest first: a file while its
    // inode, type, size and times are as listed, a folder while it is the
    // listed folder and empty. Folders are opened one below the other without
    // following links, so nothing outside `place` is touched. Anything else
    // stays, and with it the folders above it. Returns whether `place` itself
    // is gone; never throws.
    bool removeFrom(const std::filesystem::path& place) const;

private:
    struct Entry {
        std::filesystem::path relative;  // empty for the folder itself
        dev_t device = 0;
        ino_t inode = 0;
        mode_t type = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
    };
    static Entry entryOf(std::filesystem::path relative, const struct stat& info);
    // Whether `now` is still `listed`. A folder's times change as its entries
    // go and the listed folder's own as it is moved: those are known by inode
    // and type alone.
    static bool isListed(const Entry& listed, const struct stat& now);

    std::vector<Entry> entries_;
};

}  // namespace quenby::app
