#pragma once

// The keyword terms of a search query, shared by the stores that search
// their texts by keyword. Pure and thread-safe.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quenby::text {

// What differs between the stores' terms.
struct SearchTermOptions {
    // At most this many terms are kept, after the order is applied.
    size_t limit = 20;
    // Words and pairs that are no terms; none when null. Must outlive the call.
    const std::unordered_set<std::string>* stopWords = nullptr;
    // firstFound: the order the query gives them; sorted: ascending by bytes
    // (which for UTF-8 is code-point order).
    enum class Order { firstFound, sorted } order = Order::firstFound;
};

// The distinct terms of a trimmed, lower-cased query: its words of at least 2
// characters split at anything that is not a letter, mark or number, then
// every pair of neighbouring CJK ideographs (a character holding one of
// U+4E00-U+9FFF; other characters between them are skipped).
std::vector<std::string> searchTerms(std::string_view normalizedQuery, const SearchTermOptions& options);

}  // namespace quenby::text
