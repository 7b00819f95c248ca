#pragma once

// Memory files that the review's detail may and may not open, laid out under
// a data root: summaries in "memories/resources", links and ".." leading out,
// a file outside the data root, an executable one, other names.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace quenby::testing {

struct MemoryFileCase {
    std::string name;
    std::string memoryPath;
    // The resolved path that is opened; none when it is refused.
    std::optional<std::filesystem::path> opens;
};

// Writes the files under `dataRoot` (its memory store's folder is
// "memories") and `elsewhere` (a folder outside the data root).
inline std::vector<MemoryFileCase> layOutMemoryFileCases(const std::filesystem::path& dataRoot,
                                                         const std::filesystem::path& elsewhere) {
    namespace fs = std::filesystem;
    const fs::path resources = dataRoot / "memories" / "resources";
    fs::create_directories(resources / "sub");
    fs::create_directories(elsewhere);
    auto write = [](const fs::path& path, fs::perms mode) {
        std::ofstream(path, std::ios::binary) << "# 记忆\n整理发布清单\n";
        fs::permissions(path, mode);
        return path;
    };
    const auto plain = fs::perms(0600);
    const fs::path summary = write(resources / "2025-03-07T10-00-00-ab12-10min-memory-summary.md", plain);
    const fs::path sixHours = write(resources / "2025-03-07T04-00-00-cd34-6h-memory-summary.md", fs::perms(0644));
    fs::create_symlink(summary, resources / "alias-memory-summary.md");
    const fs::path gone = write(resources / "2025-03-07T10-10-00-ef56-10min-memory-summary.md", plain);
    fs::remove(gone);
    const fs::path secret = write(dataRoot / "secret-memory-summary.md", plain);
    fs::create_symlink(secret, resources / "escape-10min-memory-summary.md");
    write(dataRoot / "memories" / "index-memory-summary.md", plain);
    const fs::path outside = write(elsewhere / "2025-03-07T10-00-00-ab12-10min-memory-summary.md", plain);
    const fs::path runnable = write(resources / "2025-03-07T10-20-00-aa11-10min-memory-summary.md", fs::perms(0755));
    const fs::path othersRun = write(resources / "2025-03-07T10-30-00-bb22-10min-memory-summary.md", fs::perms(0641));
    const fs::path notes = write(resources / "notes.md", plain);
    const fs::path longer = write(resources / "2025-03-07T10-40-00-cc33-10min-memory-summary.md.txt", plain);
    fs::create_directories(resources / "folder-memory-summary.md");

    return {
        {"a memory summary", summary.string(), fs::canonical(summary)},
        {"a '..' that stays inside", (resources / "sub" / ".." / sixHours.filename()).string(),
         fs::canonical(sixHours)},
        {"a link to another summary inside", (resources / "alias-memory-summary.md").string(),
         fs::canonical(summary)},
        {"a deleted file", gone.string(), std::nullopt},
        {"a link in resources pointing outside", (resources / "escape-10min-memory-summary.md").string(),
         std::nullopt},
        {"a '..' leaving resources", (resources / ".." / "index-memory-summary.md").string(), std::nullopt},
        {"a file outside the data root", outside.string(), std::nullopt},
        {"an executable file", runnable.string(), std::nullopt},
        {"a file others may execute", othersRun.string(), std::nullopt},
        {"another name", notes.string(), std::nullopt},
        {"a name running past the suffix", longer.string(), std::nullopt},
        {"a folder", (resources / "folder-memory-summary.md").string(), std::nullopt},
        {"a relative path", fs::relative(summary, dataRoot).string(), std::nullopt},
        {"no path", "", std::nullopt},
    };
}

}  // namespace quenby::testing
