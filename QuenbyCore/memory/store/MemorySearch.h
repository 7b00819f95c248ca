#pragma once

// The keyword search of the memory store: a query's terms, the stop words
// they leave out, and how one memory scores. Pure and thread-safe.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "QuenbyCore/memory/store/MemoryResource.h"
#include "QuenbyCore/memory/store/MemorySearchResult.h"

namespace quenby {

class MemorySearch {
public:
    // A memory's texts as the search compares them: lower-cased, the
    // applications joined by spaces.
    struct LoweredTexts {
        std::string title;
        std::string description;
        std::string applications;
        std::string markdown;
    };
    static LoweredTexts lowered(const MemoryResource& memory);

    // Words the terms leave out (English and Chinese question words and the like).
    static const std::unordered_set<std::string>& stopWords();
    // MemoryStore::searchTerms.
    static std::vector<std::string> terms(std::string_view normalizedQuery);

    // The memory's hit for a trimmed, lower-cased query and its terms: 20, 12
    // and 8 when the title, description or body holds the whole query; per
    // term 8, 5, 4 and 2 when the title, description, applications or body
    // holds it (the terms that score are the hit's); one more for a six-hour
    // memory. None when the texts score nothing.
    static std::optional<MemorySearchResult> hit(const MemoryResource& memory, const LoweredTexts& texts,
                                                 std::string_view normalizedQuery,
                                                 const std::vector<std::string>& terms);
    // Highest score first, ties latest window end first; stable otherwise.
    static void rank(std::vector<MemorySearchResult>& results);
};

}  // namespace quenby
