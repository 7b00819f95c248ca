#pragma once

#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::testing {

// 2025-03-04T10:00:00Z plus an offset in seconds.
inline Timestamp at(double secondsAfterTen) {
    return parseISO8601("2025-03-04T10:00:00Z")->addingSeconds(secondsAfterTen);
}

inline HistoryEvent makeEvent(Timestamp t, std::optional<std::string> bundle = "com.example.editor",
                              std::optional<std::string> diagnostic = std::nullopt) {
    ApplicationContext app{.name = "Editor", .processIdentifier = 42, .bundleIdentifier = std::move(bundle)};
    return HistoryEvent(Uuid::random(), t.truncatedToSeconds(), HistoryEventKind::accessibilityChanged, app,
                        WindowContext{.title = "Notes"}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::move(diagnostic));
}

inline std::string lineOf(const HistoryEvent& e) {
    return encodeJSON(e) + "\n";
}

// An events file as readers take it: its lines, without the room of line
// feeds the writer keeps after them while the segment is open.
inline std::string linesOf(const std::filesystem::path& file) {
    std::string bytes = readFile(file);
    const size_t last = bytes.find_last_not_of('\n');
    bytes.resize(last == std::string::npos ? 0 : std::min(bytes.size(), last + 2));
    return bytes;
}

inline std::filesystem::path segmentDir(const std::filesystem::path& root, Timestamp t) {
    return root / "segments" / SegmentStore::segmentName(SegmentStore::segmentStart(t, 600));
}

// Writes a segment folder by hand, as another writer (or a crash) left it.
inline void writeSegmentFile(const std::filesystem::path& directory, const std::string& bytes) {
    std::filesystem::create_directories(directory);
    writeFileAtomically(directory / "events.jsonl", bytes);
}

inline unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

inline SegmentMetadata readMetadataFile(const std::filesystem::path& directory) {
    return decodeJSON<SegmentMetadata>(readFile(directory / "metadata.json"));
}

}  // namespace quenby::testing
