#pragma once

// One work activity of a ten-minute memory: a titled, summarised group of the
// window's events that the agent identified. Plain value; thread-safe.

#include <string>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct MemoryWorkActivity {
    static constexpr size_t maximumTitleCharacters = 90;
    static constexpr size_t maximumSummaryCharacters = 420;

    std::string id;       // 24 lower-case hex digits derived from the events and the title
    std::string title;    // at most 90 characters
    std::string summary;  // at most 420 characters
    std::vector<Uuid> sourceEventIDs;  // no repeats, ascending by canonical upper-case text

    // Empty activity, used by decoding only.
    MemoryWorkActivity() = default;

    // The one way to build a new activity: trims and cuts the title and the
    // summary, removes repeated events and sorts them, and derives `id` from the
    // events and the cut title (the summary does not enter it). Pure; never fails.
    MemoryWorkActivity(std::string_view title, std::string_view summary, const std::vector<Uuid>& sourceEventIDs);

    friend bool operator==(const MemoryWorkActivity&, const MemoryWorkActivity&) = default;
};

// Keys "id", "title", "summary", "sourceEventIDs", all required. A decoded
// activity is taken as stored (not normalised again); identifiers are read in
// either letter case. Throws DecodingError.
void to_json(Json& j, const MemoryWorkActivity& v);
void from_json(const Json& j, MemoryWorkActivity& v);

}  // namespace quenby
