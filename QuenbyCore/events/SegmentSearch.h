#pragma once

// The keyword search of the segment store over events already read: its
// terms and scores (SegmentStore::searchEvents states the rules). Pure;
// thread-safe as far as the evidence-line function is.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/events/HistoryEvent.h"

namespace quenby {

class SegmentSearch {
public:
    using EvidenceLineFunction = std::function<std::string(const HistoryEvent&)>;

    // SegmentStore::searchTerms.
    static std::vector<std::string> terms(std::string_view normalizedQuery);

    // The `limit` best of `eligible` (memory-eligible events, ascending) for
    // the query, ascending by timestamp; an empty query keeps the newest.
    static std::vector<HistoryEvent> best(std::vector<HistoryEvent> eligible, std::string_view query,
                                          const EvidenceLineFunction& evidenceLine, size_t limit);
};

}  // namespace quenby
