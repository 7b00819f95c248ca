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

namespace quenby {

struct SegmentFolder {
    static constexpr const char* eventsFileName = "events.jsonl";
    static constexpr const char* metadataFileName = "metadata.json";

    // Calls `each` with the name and inode of each non-hidden entry of
    // `segments`; nothing when it is missing. Throws std::system_error when it
    // cannot be listed.
    static void forEach(const std::filesystem::path& segments,
                        const std::function<void(std::string_view, uint64_t)>& each);

    // The metadata file's record; nullopt when it is missing, unreadable or does not decode.
    static std::optional<SegmentMetadata> readMetadata(const std::filesystem::path& file);

    // Replaces the file's content in place (not atomic, not synced): for the
    // metadata, a cache that readers rebuild when it does not decode. Throws
    // std::system_error.
    static void writeInPlace(const std::filesystem::path& file, std::string_view bytes);
};

}  // namespace quenby
