#pragma once

// The file operations of the active-work store, each the foundation's own
// (atomic replace, private folders, moving a damaged file aside). A seam so
// that tests can make a chosen write fail; the store never needs another
// implementation. Thread-safe.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

class ActiveWorkFileSystem {
public:
    virtual ~ActiveWorkFileSystem() = default;

    // The process-wide instance over the real disk.
    static ActiveWorkFileSystem& standard();

    // The whole file, or nullopt when it does not exist; a link, a folder or a
    // file over `maxBytes` is moved aside as of `now` and reads as missing
    // (readStoreFile). Throws std::system_error.
    virtual std::optional<std::string> readIfExists(const std::filesystem::path& path, Timestamp now,
                                                    uint64_t maxBytes = kUncappedStoreFile);
    virtual bool exists(const std::filesystem::path& path);
    // The folder and missing parents, mode 0700. Throws std::system_error.
    virtual void createFolder(const std::filesystem::path& path);
    // Temporary file, fsync, rename; mode 0600. Throws std::system_error.
    virtual void writeAtomically(const std::filesystem::path& path, std::string_view bytes);
    // Removes a file; a missing file is fine. Throws std::system_error.
    virtual void remove(const std::filesystem::path& path);
    // Renames the file to "<name>.damaged-<unix seconds>" with a log line
    // saying `reason` (setStoreFileAside); returns the new path. Throws
    // std::system_error.
    virtual std::filesystem::path moveAside(const std::filesystem::path& path, Timestamp now,
                                            std::string_view reason);
};

}  // namespace quenby
