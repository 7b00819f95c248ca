#include "QuenbyCore/events/SegmentSearch.h"

#include <algorithm>

#include "QuenbyCore/foundation/SearchTerms.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

constexpr size_t kMaximumSearchTerms = 20;

}  // namespace

std::vector<std::string> SegmentSearch::terms(std::string_view normalizedQuery) {
    return text::searchTerms(normalizedQuery, {.limit = kMaximumSearchTerms});
}

std::vector<HistoryEvent> SegmentSearch::best(std::vector<HistoryEvent> eligible, std::string_view query,
                                              const EvidenceLineFunction& evidenceLine, size_t limit) {
    const std::string q = text::lowercased(text::trimmed(query));
    if (q.empty()) {
        if (eligible.size() > limit) eligible.erase(eligible.begin(), eligible.end() - static_cast<ptrdiff_t>(limit));
        return eligible;
    }
    const std::vector<std::string> terms = SegmentSearch::terms(q);

    struct Scored {
        int score;
        size_t index;
    };
    std::vector<Scored> scored;
    for (size_t i = 0; i < eligible.size(); ++i) {
        const std::string line = text::lowercased(evidenceLine(eligible[i]));
        int score = line.find(q) != std::string::npos ? 12 : 0;
        for (const auto& term : terms) {
            if (line.find(term) != std::string::npos) score += 2;
        }
        if (score > 0) scored.push_back({score, i});
    }
    std::stable_sort(scored.begin(), scored.end(), [&](const Scored& a, const Scored& b) {
        if (a.score != b.score) return a.score > b.score;
        return eligible[a.index].timestamp > eligible[b.index].timestamp;
    });
    if (scored.size() > limit) scored.resize(limit);
    std::stable_sort(scored.begin(), scored.end(), [&](const Scored& a, const Scored& b) {
        return eligible[a.index].timestamp < eligible[b.index].timestamp;
    });
    std::vector<HistoryEvent> result;
    result.reserve(scored.size());
    for (const auto& s : scored) result.push_back(std::move(eligible[s.index]));
    return result;
}

}  // namespace quenby
