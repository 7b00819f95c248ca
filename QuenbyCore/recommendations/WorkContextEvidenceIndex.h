#pragma once

// The places where a work item was left off, found in the raw observations
// behind the memories it cites. The index loads, once, the history events
// behind a set of memories; for one item it turns the events behind the item's
// evidence memories into places (web pages, files, application windows),
// merges repeated observations of a place, scores each against the item's
// words and returns the three best.
//
// Segment paths come from stored memories: only "events.jsonl" files that lie
// inside the segments folder (links resolved) are read; any other path
// contributes nothing. Construction reads files; never call it on the main
// thread. An index is an immutable value: thread-safe, and nothing here fails.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"
#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

class WorkContextEvidenceIndex {
public:
    static constexpr size_t maximumTargets = 3;
    static constexpr size_t maximumDisplayTitleCharacters = 64;
    static constexpr const char* ownBundleIdentifier = "com.quenby.app";

    // Reads each named segment file at most once, however many memories name it.
    WorkContextEvidenceIndex(const std::vector<MemoryResource>& memories, const std::filesystem::path& segmentsFolder);

    // Zero to three targets for an item, best first. `evidenceMemoryIDs` in the
    // order the item cites them; identifiers not indexed contribute nothing.
    std::vector<WorkContextTarget> targets(std::string_view title, std::string_view milestone,
                                           const std::optional<std::string>& evidenceSummary,
                                           const std::vector<Uuid>& evidenceMemoryIDs) const;

    // The events behind each indexed memory, in file order, each once.
    const std::unordered_map<Uuid, std::vector<HistoryEvent>>& eventsByMemoryID() const { return eventsByMemoryID_; }

    // ---- the rules, pure functions ----

    // Lower-cased, only letters and numbers (with their combining marks) kept.
    static std::string normalized(std::string_view text);
    // The one place an event shows, if any. A file address is kept only while
    // the file or folder exists.
    static std::optional<WorkContextTarget> target(const HistoryEvent& event);
    // An observed address as a destination: an existing absolute path as its
    // file URL, else an http, https or file address without user name or
    // password; nullopt otherwise.
    static std::optional<std::string> safeDestinationURL(std::string_view address);
    // The window title without the application's " - Name" suffix and
    // invisible characters, else the fallback; at most 64 characters.
    static std::string displayTitle(const std::optional<std::string>& windowTitle, std::string_view fallback,
                                    const std::optional<std::string>& applicationName);
    static bool isMeaningfulWindowTitle(std::string_view title, const std::optional<std::string>& applicationName);
    // Ticket keys, identifiers and numbers of three or more characters, normalized.
    static std::set<std::string> identifierTerms(std::string_view text);
    // The identifier terms plus the pairs of neighbouring Han characters that
    // are not common words.
    static std::set<std::string> relevanceTerms(std::string_view text);
    // Whether `path` is an "events.jsonl" file inside `segmentsFolder` once
    // links and dots are resolved; the resolved path when it is.
    static std::optional<std::filesystem::path> containedSegmentFile(const std::filesystem::path& path,
                                                                     const std::filesystem::path& segmentsFolder);

private:
    std::unordered_map<Uuid, std::vector<HistoryEvent>> eventsByMemoryID_;
};

}  // namespace quenby
