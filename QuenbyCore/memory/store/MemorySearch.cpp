#include "QuenbyCore/memory/store/MemorySearch.h"

#include <algorithm>

#include "QuenbyCore/foundation/SearchTerms.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

MemorySearch::LoweredTexts MemorySearch::lowered(const MemoryResource& m) {
    std::string apps;
    for (size_t k = 0; k < m.applications().size(); ++k) {
        if (k > 0) apps += ' ';
        apps += m.applications()[k];
    }
    return LoweredTexts{text::lowercased(m.title()), text::lowercased(m.description()), text::lowercased(apps),
                        text::lowercased(m.markdown())};
}

const std::unordered_set<std::string>& MemorySearch::stopWords() {
    static const std::unordered_set<std::string> words{
        "the", "a", "an", "i", "me", "my", "was", "were", "what", "when", "where",
        "did", "do", "doing", "about", "on", "in", "at", "to", "for", "of", "and",
        "我", "的", "了", "在", "是", "什么", "做了", "做什么", "关于", "最近"};
    return words;
}

std::vector<std::string> MemorySearch::terms(std::string_view normalizedQuery) {
    return text::searchTerms(normalizedQuery,
                             {.limit = 16, .stopWords = &stopWords(), .order = text::SearchTermOptions::Order::sorted});
}

std::optional<MemorySearchResult> MemorySearch::hit(const MemoryResource& m, const LoweredTexts& lowered,
                                                    std::string_view normalized, const std::vector<std::string>& terms) {
    auto contains = [](const std::string& haystack, std::string_view needle) {
        return haystack.find(needle) != std::string::npos;
    };
    int64_t score = 0;
    if (contains(lowered.title, normalized)) score += 20;
    if (contains(lowered.description, normalized)) score += 12;
    if (contains(lowered.markdown, normalized)) score += 8;
    std::vector<std::string> matching;
    for (const auto& t : terms) {
        int64_t termScore = 0;
        if (contains(lowered.title, t)) termScore += 8;
        if (contains(lowered.description, t)) termScore += 5;
        if (contains(lowered.applications, t)) termScore += 4;
        if (contains(lowered.markdown, t)) termScore += 2;
        if (termScore > 0) {
            matching.push_back(t);
            score += termScore;
        }
    }
    if (score < 1) return std::nullopt;
    if (m.granularity() == MemoryGranularity::sixHours) score += 1;
    return MemorySearchResult{m, score, std::move(matching)};
}

void MemorySearch::rank(std::vector<MemorySearchResult>& results) {
    std::stable_sort(results.begin(), results.end(), [](const MemorySearchResult& a, const MemorySearchResult& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.memory.windowEndedAt() > b.memory.windowEndedAt();
    });
}

}  // namespace quenby
