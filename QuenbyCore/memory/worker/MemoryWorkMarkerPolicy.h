#pragma once

// The user's work markers in a ten-minute memory: which markers belong to a
// window, which events near them the prompt keeps first, the appendix that
// labels them K1, K2, ... at the end of the prompt, the check of the agent's
// observations, and the section that adds accepted observations to the body.
// Pure functions; thread-safe; nothing here throws.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/memory/prompts/ParsedMemoryResponse.h"
#include "QuenbyCore/memory/store/MemoryWorkMarker.h"

namespace quenby {

class MemoryWorkMarkerPolicy {
public:
    static constexpr size_t maximumMarkers = 24;
    static constexpr double nearbySeconds = 90;
    static constexpr size_t maximumNearbyEvents = 8;
    static constexpr size_t maximumObservationCharacters = 600;
    static constexpr size_t applicationCharacters = 120;
    static constexpr size_t windowCharacters = 300;

    // The fixed opening of the appendix, from its first line feed through the
    // line feed after "BEGIN_USER_MARKERS".
    static const std::string& appendixOpening();

    // Not cancelled, start <= occurredAt < end, by time (stable), the first 24.
    static std::vector<WorkMarker> selected(const std::vector<WorkMarker>& markers, Timestamp start, Timestamp end);

    // The markers' own events plus, per marker, the 8 nearest events within 90
    // seconds in the marker's application.
    static std::set<Uuid> priorityEventIDs(const std::vector<WorkMarker>& markers,
                                           const std::vector<HistoryEvent>& events);

    // The marker record of the appendix for the marker labelled `label`.
    static std::string markerRecord(const WorkMarker& marker, const std::string& label);

    // "" without markers; else the opening, one record per marker and
    // "\nEND_USER_MARKERS". Context values are redacted, cut and cannot open or
    // close a block.
    static std::string appendix(const std::vector<WorkMarker>& markers);

    // One entry per marker, in order; an observation only when exactly one
    // candidate carries the marker's label and it is non-empty, at most 600
    // characters and cites 1 or more allowed events.
    static std::vector<MemoryWorkMarker> resolve(const std::vector<WorkMarker>& markers,
                                                 const std::vector<MemoryMarkerContextCandidate>& candidates,
                                                 const std::set<Uuid>& allowedEventIDs);

    // The body, plus a "### 标记附近的工作" section with the markers' fact
    // paragraphs when any marker has an observation.
    static std::string body(const std::string& markdown, const std::vector<MemoryWorkMarker>& markers);
};

}  // namespace quenby
