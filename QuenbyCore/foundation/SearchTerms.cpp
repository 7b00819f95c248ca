#include "QuenbyCore/foundation/SearchTerms.h"

#include <algorithm>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::text {

namespace {

bool holdsIdeograph(std::string_view character) {
    for (char32_t c : toUTF32(character))
        if (c >= 0x4E00 && c <= 0x9FFF) return true;
    return false;
}

}  // namespace

std::vector<std::string> searchTerms(std::string_view normalizedQuery, const SearchTermOptions& options) {
    std::vector<std::string> terms;
    const auto keep = [&](std::string term) {
        if (!options.stopWords || !options.stopWords->contains(term)) terms.push_back(std::move(term));
    };

    std::u32string letters;
    const auto flushWord = [&] {
        if (letters.empty()) return;
        std::string word = lowercased(trimmed(toUTF8(letters)));
        letters.clear();
        if (characterCount(word) >= 2) keep(std::move(word));
    };
    for (char32_t c : toUTF32(normalizedQuery)) {
        if (isAlphanumeric(c)) letters.push_back(c);
        else flushWord();
    }
    flushWord();

    std::vector<std::string_view> ideographs;
    for (const std::string_view character : characters(normalizedQuery))
        if (holdsIdeograph(character)) ideographs.push_back(character);
    for (size_t i = 1; i < ideographs.size(); ++i) keep(std::string(ideographs[i - 1]) += ideographs[i]);

    if (options.order == SearchTermOptions::Order::sorted) {
        std::sort(terms.begin(), terms.end());
        terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    } else {
        std::vector<std::string> distinct;
        for (auto& term : terms)
            if (std::find(distinct.begin(), distinct.end(), term) == distinct.end()) distinct.push_back(std::move(term));
        terms = std::move(distinct);
    }
    if (terms.size() > options.limit) terms.resize(options.limit);
    return terms;
}

}  // namespace quenby::text
