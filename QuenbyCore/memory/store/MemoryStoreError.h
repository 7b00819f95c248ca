#pragma once

// Failures of the memory store that need the user's or a developer's attention:
// an index file that exists but cannot be read as an index. The store never
// rebuilds, discards or overwrites such a file on its own.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quenby {

class MemoryStoreError : public std::runtime_error {
public:
    enum class Code {
        unreadableIndex,         // "index.json" is not a list of memories
        unreadablePreviewIndex,  // "preview-index.json" is not a list of previews
    };

    MemoryStoreError(Code code, std::filesystem::path path, const std::string& detail)
        : std::runtime_error(describe(code) + " (" + detail + ")"), code_(code), path_(std::move(path)) {}

    Code code() const { return code_; }
    const std::filesystem::path& path() const { return path_; }

    static std::string describe(Code code) {
        switch (code) {
            case Code::unreadableIndex:
                return "The memory index could not be read; it was left unchanged.";
            case Code::unreadablePreviewIndex:
                return "The memory preview index could not be read; it was left unchanged.";
        }
        return {};
    }

private:
    Code code_;
    std::filesystem::path path_;
};

}  // namespace quenby
