#pragma once

// Whether an activity's memory file may be handed to the user's application:
// only a memory summary that, links resolved, lies inside the memory store's
// resources folder and is a plain document. The review reads memory paths
// from the index on disk, so a path pointing elsewhere is never opened.
// Reads the file system: not for the main thread.

#include <filesystem>
#include <optional>
#include <string>

namespace quenby::app {

struct MemoryFileAccess {
    // How every memory summary's file name ends.
    static constexpr const char* kNameSuffix = "memory-summary.md";

    // The resolved absolute path of `memoryPath` when, after every link and
    // ".." is resolved, it names an existing regular file inside
    // `resourcesFolder` (itself resolved), its name ends in kNameSuffix and
    // nobody may execute it. None otherwise: a relative or missing path, a
    // link leading out, another name, a folder, an executable file.
    static std::optional<std::filesystem::path> openablePath(const std::string& memoryPath,
                                                             const std::filesystem::path& resourcesFolder);
};

}  // namespace quenby::app
