#pragma once

// One stored memory: the summary of one aligned window of the user's activity,
// with its Markdown document. An immutable value, replaced whole; the only way
// to build one is the constructor, which normalises every field, also when a
// record is read back from the index. Copies share the fields, which never
// change, so copying a catalog copies no text. Thread-safe as any value.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "QuenbyCore/events/MemoryWindow.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/memory/store/MemorySuggestion.h"
#include "QuenbyCore/memory/store/MemoryWorkActivity.h"
#include "QuenbyCore/memory/store/MemoryWorkMarker.h"

namespace quenby {

// Every granularity, in declaration order.
inline const std::vector<MemoryGranularity>& allMemoryGranularities() {
    static const std::vector<MemoryGranularity> all{MemoryGranularity::tenMinutes, MemoryGranularity::sixHours};
    return all;
}
// "10 minutes" or "6 hours".
inline const char* displayName(MemoryGranularity g) {
    return g == MemoryGranularity::tenMinutes ? "10 minutes" : "6 hours";
}

class MemoryResource {
public:
    // The constructor's arguments. Absent title, description or file name
    // mean that none was given.
    struct Fields {
        Uuid id;
        Timestamp createdAt;
        Timestamp windowStartedAt;
        Timestamp windowEndedAt;
        MemoryGranularity granularity = MemoryGranularity::tenMinutes;
        std::string providerID;
        int64_t eventCount = 0;
        std::optional<std::string> title;
        std::optional<std::string> description;
        std::vector<std::string> applications;
        std::optional<MemorySuggestion> suggestion;
        std::vector<Uuid> sourceEventIDs;
        std::vector<std::string> sourceSegmentPaths;
        std::vector<Uuid> sourceMemoryIDs;
        std::vector<std::string> sourceMemoryPaths;
        std::string markdown;
        std::optional<std::string> resourceFilename;
        std::optional<std::vector<MemoryWorkActivity>> workActivities;
        std::optional<std::vector<MemoryWorkMarker>> workMarkers;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    static constexpr size_t maximumTitleCharacters = 100;
    static constexpr size_t maximumDescriptionCharacters = 300;

    // Applies the construction rules: cleaned title and description, applications
    // without empty entries or repeats and sorted, source lists without repeats,
    // trimmed body, and a file name made from the window when none (or one that is
    // not a plain file name) was given. Never fails. Dates are kept as given.
    explicit MemoryResource(Fields fields);
    // Copy only: a moved-from memory would have no fields, so a move copies too.
    MemoryResource(const MemoryResource&) = default;
    MemoryResource& operator=(const MemoryResource&) = default;

    const Uuid& id() const { return f_->id; }
    Timestamp createdAt() const { return f_->createdAt; }
    Timestamp windowStartedAt() const { return f_->windowStartedAt; }
    Timestamp windowEndedAt() const { return f_->windowEndedAt; }
    MemoryGranularity granularity() const { return f_->granularity; }
    const std::string& providerID() const { return f_->providerID; }
    int64_t eventCount() const { return f_->eventCount; }
    const std::string& title() const { return *f_->title; }
    const std::string& description() const { return *f_->description; }
    const std::vector<std::string>& applications() const { return f_->applications; }
    const std::optional<MemorySuggestion>& suggestion() const { return f_->suggestion; }
    const std::vector<Uuid>& sourceEventIDs() const { return f_->sourceEventIDs; }
    const std::vector<std::string>& sourceSegmentPaths() const { return f_->sourceSegmentPaths; }
    const std::vector<Uuid>& sourceMemoryIDs() const { return f_->sourceMemoryIDs; }
    const std::vector<std::string>& sourceMemoryPaths() const { return f_->sourceMemoryPaths; }
    const std::optional<std::vector<MemoryWorkActivity>>& workActivities() const { return f_->workActivities; }
    const std::optional<std::vector<MemoryWorkMarker>>& workMarkers() const { return f_->workMarkers; }
    const std::string& markdown() const { return f_->markdown; }
    const std::string& resourceFilename() const { return *f_->resourceFilename; }

    // The normalised fields, to build a changed copy through the constructor.
    const Fields& fields() const { return *f_; }

    // Segment paths then memory paths, each path once at its first position.
    std::vector<std::string> citationPaths() const;
    // The Markdown document: front matter, body without a generated citations
    // section, and the regenerated citations. Ends with exactly one line feed.
    // Never fails.
    std::string documentMarkdown() const;

    // Field by field: two memories read separately are equal when their contents are.
    friend bool operator==(const MemoryResource& a, const MemoryResource& b) { return *a.f_ == *b.f_; }

    // ---- The record's rules, pure functions ----
    // Trimmed and cut to 100 characters; else "Activity " and the fallback date
    // in the user's locale and time zone.
    static std::string cleanedTitle(const std::optional<std::string>& title, Timestamp fallbackDate);
    // Trimmed and cut to 300 characters; else the first body line that is not a
    // heading; else "Activity memory".
    static std::string cleanedDescription(const std::optional<std::string>& description, std::string_view markdown);
    // "2024-05-01T09-20-00-DPCK-10min-memory-summary.md" (UTC).
    static std::string makeFilename(Timestamp date, const Uuid& id, MemoryGranularity granularity);
    // The body before its last "## Citations" (else "# Citations") heading, trimmed.
    static std::string removingGeneratedCitations(std::string_view markdown);
    // True for one file name that stays inside its folder: not empty, not "." or
    // "..", no "/" and no NUL.
    static bool isPlainFileName(std::string_view name);
    // Order-keeping removal of repeats.
    template <class T>
    static std::vector<T> unique(const std::vector<T>& values);
    // The same in place; a list without repeats is left as it is.
    template <class T>
    static void removeRepeats(std::vector<T>& values);

    // The stored values replaced by the reply that an unparsed body holds, when
    // the title is a fallback title, the description or body starts with a code
    // fence and the body parses with a non-empty title into a different body.
    struct RecoveredResponse {
        std::string title;
        std::optional<std::string> description;
        std::vector<std::string> applications;
        std::optional<MemorySuggestion> suggestion;
        std::string markdown;
    };
    static std::optional<RecoveredResponse> recoveredStructuredResponse(const std::optional<std::string>& title,
                                                                        const std::optional<std::string>& description,
                                                                        const std::vector<std::string>& applications,
                                                                        const std::string& markdown);

private:
    std::shared_ptr<const Fields> f_;  // never null
};

// The index object form: keys are the field names, dates ISO-8601, identifiers
// upper-case; "suggestion", "workActivities" and "workMarkers" left out when
// absent. Reading treats null as missing, applies the defaults of a stored record,
// reads a malformed "workActivities" as absent, normalises through the
// constructor and then recovers an unparsed reply, so that a record read,
// written and read again is the same record. Throws DecodingError.
Json memoryResourceToJSON(const MemoryResource& memory);
MemoryResource memoryResourceFromJSON(const Json& object);
// The same, taking the texts out of `object` instead of copying them; on success
// or failure, what is left of `object` is only fit to be destroyed.
MemoryResource memoryResourceFromJSON(Json&& object);
// An array of index records, as decodeValue<std::vector<MemoryResource>> reads
// it (the same values and errors), taking the texts out of `array`.
std::vector<MemoryResource> memoryResourcesFromJSON(Json&& array, std::string_view context);

namespace json {
template <>
struct Codec<MemoryResource> {
    static MemoryResource decode(const Json& j, std::string_view) { return memoryResourceFromJSON(j); }
    static Json encode(const MemoryResource& v) { return memoryResourceToJSON(v); }
};
}  // namespace json

template <class T>
std::vector<T> MemoryResource::unique(const std::vector<T>& values) {
    std::vector<T> out = values;
    removeRepeats(out);
    return out;
}

template <class T>
void MemoryResource::removeRepeats(std::vector<T>& values) {
    // Stored lists are short: compare pairwise below a few entries, no set to build.
    constexpr size_t pairwiseLimit = 16;
    if (values.size() < 2) return;
    size_t kept = 0;
    if (values.size() <= pairwiseLimit) {
        for (size_t i = 0; i < values.size(); ++i) {
            bool repeat = false;
            for (size_t k = 0; k < kept && !repeat; ++k) repeat = values[k] == values[i];
            if (repeat) continue;
            if (kept != i) values[kept] = std::move(values[i]);
            ++kept;
        }
    } else {
        std::unordered_set<T> seen;
        seen.reserve(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            if (!seen.insert(values[i]).second) continue;
            if (kept != i) values[kept] = std::move(values[i]);
            ++kept;
        }
    }
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(kept), values.end());
}

}  // namespace quenby
