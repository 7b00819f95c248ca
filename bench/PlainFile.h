#pragma once

// Writes a benchmark fixture's file without the atomic replace and the sync
// of the stores: a fixture of thousands of files would mostly wait for the disk.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace quenby::bench {

inline void writePlainFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace quenby::bench
