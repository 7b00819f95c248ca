#pragma once

// The files of one segment folder and the listing of the segments folder,
// shared by the segment store's writer and readers and its recorded windows.
// Internal to the events library. Stateless and thread-safe.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "QuenbyCore/events/SegmentMetadata.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct SegmentFolder {
    static constexpr const char* eventsFileName = "events.jsonl";
    static constexpr const char* metadataFileName = "metadata.json";
    // A metadata file is a few hundred bytes; one past this is not read.
    static constexpr uint64_t maxMetadataBytes = 16 * 1024;

    // Calls `each` with the name and inode of each non-hidden entry of
    // `segments`; nothing when it is missing. Throws std::system_error when it
    // cannot be listed.
    static void forEach(const std::filesystem::path& segments,
                        const std::function<void(std::string_view, uint64_t)>& each);

    // The metadata file's record; nullopt when it is missing, unreadable or
    // does not decode. A link (never followed), a folder or anything else
    // that is no regular file, and a file over maxMetadataBytes, is set aside
    // with its log line (readStoreFile) and reads as missing.
    static std::optional<SegmentMetadata> readMetadata(const std::filesystem::path& file, Timestamp now);

    // Replaces the file's content in place (not atomic, not synced): for the
    // metadata, a cache that readers rebuild when it does not decode. What is
    // there that is no regular file is set aside first (openStoreFile).
    // Throws std::system_error.
    static void writeInPlace(const std::filesystem::path& file, std::string_view bytes, Timestamp now);

    // Line feeds (the writer's room) into `fd` from offset `from` up to `to`;
    // returns where they reached, short of `to` when a write failed.
    static uint64_t writeRoom(int fd, uint64_t from, uint64_t to);
};

}  // namespace quenby
