#pragma once

// The ways a user's disk spoils a store file before the program starts, put in
// place of the file, and what is left of it once the store has set it aside.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/FileIO.h"

namespace quenby::testing {

enum class StoreDamage { garbage, truncated, wrongShape, oversized, linkOutside, folder };

inline constexpr StoreDamage kEveryStoreDamage[] = {StoreDamage::garbage,   StoreDamage::truncated,
                                                     StoreDamage::wrongShape, StoreDamage::oversized,
                                                     StoreDamage::linkOutside, StoreDamage::folder};

inline const char* storeDamageName(StoreDamage damage) {
    switch (damage) {
        case StoreDamage::garbage: return "garbage";
        case StoreDamage::truncated: return "truncated";
        case StoreDamage::wrongShape: return "wrong shape";
        case StoreDamage::oversized: return "oversized";
        case StoreDamage::linkOutside: return "link to a file outside";
        case StoreDamage::folder: return "folder";
    }
    return "?";
}

// What a store file holds, for planting damage in its place.
struct StoreFileSample {
    std::string valid;       // a good file of the store: cut short, padded past the cap, or behind the link
    std::string wrongShape;  // valid JSON the store cannot use
    uint64_t cap = 0;        // the store's size cap; 0: none
};

// Puts `damage` in place of `file` (its folder is created). An oversized
// file is the valid text padded with spaces past the cap, so only the cap
// refuses it; the link points at `outside`, which holds the valid text, so
// reading through the link would show. Returns what the file held (empty
// for the link and the folder).
inline std::string plantStoreDamage(StoreDamage damage, const std::filesystem::path& file,
                                    const StoreFileSample& sample, const std::filesystem::path& outside) {
    createPrivateDirectories(file.parent_path());
    std::string bytes;
    switch (damage) {
        case StoreDamage::garbage: bytes = "\x01\xfe garbage \x7f"; break;
        case StoreDamage::truncated: bytes = sample.valid.substr(0, sample.valid.size() / 2); break;
        case StoreDamage::wrongShape: bytes = sample.wrongShape; break;
        case StoreDamage::oversized:
            bytes = sample.valid + std::string(sample.cap + 1 - sample.valid.size(), ' ');
            break;
        case StoreDamage::linkOutside:
            createPrivateDirectories(outside.parent_path());
            writeFileAtomically(outside, sample.valid);
            std::filesystem::create_symlink(outside, file);
            return {};
        case StoreDamage::folder:
            std::filesystem::create_directory(file);
            writeFileAtomically(file / "inside.json", sample.valid);
            return {};
    }
    writeFileAtomically(file, bytes);
    return bytes;
}

// The "<name>.damaged-..." entries beside `file`.
inline std::vector<std::filesystem::path> setAsideCopies(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> copies;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-"))
            copies.push_back(entry.path());
    return copies;
}

}  // namespace quenby::testing
