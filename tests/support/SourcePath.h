#pragma once

// The source folder of a test file, whatever form __FILE__ took: a compiler
// cache may have made it relative to the build folder, while tests run from a
// folder below that one.

#include <filesystem>

namespace quenby::testing {

// The existing folder holding `file` (pass __FILE__): as written when
// absolute, else looked up from the working folder and its parents.
inline std::filesystem::path sourceFolder(const char* file) {
    const std::filesystem::path path(file);
    if (path.is_absolute()) return path.parent_path();
    std::error_code ec;
    for (std::filesystem::path base = std::filesystem::current_path(ec); !base.empty(); base = base.parent_path()) {
        if (std::filesystem::exists(base / path, ec)) return std::filesystem::weakly_canonical(base / path).parent_path();
        if (base == base.root_path()) break;
    }
    return path.parent_path();
}

}  // namespace quenby::testing
