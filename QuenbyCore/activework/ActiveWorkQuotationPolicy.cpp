#include "QuenbyCore/activework/ActiveWorkQuotationPolicy.h"

#include <algorithm>
#include <functional>

#include "QuenbyCore/activework/ActiveWorkStateEvidencePolicy.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

std::string withoutWhiteSpace(std::string_view s) {
    std::string out;
    for (char32_t c : text::toUTF32(s)) {
        if (!text::isWhitespaceOrNewline(c)) text::appendUTF8(out, c);
    }
    return out;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first occurrence of `needle` in `haystack` at or after `from`, ASCII letters in any case.
size_t findIgnoringASCIICase(std::string_view haystack, std::string_view needle, size_t from) {
    if (from > haystack.size()) return std::string_view::npos;
    const auto hash = [](char c) { return std::hash<char>()(asciiLower(c)); };
    const auto equal = [](char a, char b) { return asciiLower(a) == asciiLower(b); };
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end(), hash, equal);
    const auto found = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(), searcher);
    return found == haystack.end() ? std::string_view::npos : static_cast<size_t>(found - haystack.begin());
}

// The memory's element, from its opening tag to the first "</memory>" after it,
// tags and identifier in any case. Searched as bytes: a prompt is large and
// this runs for every quotation of a reply.
std::optional<std::string_view> memoryElement(std::string_view prompt, const Uuid& memoryID) {
    const std::string opening = "<memory id=\"" + memoryID.string() + "\"";
    const size_t start = findIgnoringASCIICase(prompt, opening, 0);
    if (start == std::string_view::npos) return std::nullopt;
    const size_t tagEnd = prompt.find('>', start + opening.size());
    if (tagEnd == std::string_view::npos) return std::nullopt;
    constexpr std::string_view closing = "</memory>";
    const size_t end = findIgnoringASCIICase(prompt, closing, tagEnd + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return prompt.substr(start, end + closing.size() - start);
}

}  // namespace

std::optional<ActiveWorkDecisionProof> ActiveWorkQuotationPolicy::verify(std::optional<std::string_view> memoryID,
                                                                         std::optional<std::string_view> quote,
                                                                         const std::vector<MemoryResource>& memories,
                                                                         Timestamp now) {
    if (!memoryID || !quote) return std::nullopt;
    const std::optional<Uuid> id = Uuid::parse(*memoryID);
    if (!id) return std::nullopt;
    const auto memory = std::find_if(memories.begin(), memories.end(),
                                     [&](const MemoryResource& m) { return m.id() == *id; });
    if (memory == memories.end()) return std::nullopt;
    if (!(memory->windowStartedAt() < memory->windowEndedAt()) || now < memory->windowEndedAt()) return std::nullopt;
    const size_t length = text::characterCount(*quote);
    if (length < ActiveWorkStateEvidencePolicy::minimumParagraphCharacters ||
        length > ActiveWorkStateEvidencePolicy::maximumParagraphCharacters) {
        return std::nullopt;
    }
    std::optional<std::string> paragraph = ActiveWorkStateEvidencePolicy::sourceParagraph(*quote, *memory);
    if (!paragraph) return std::nullopt;
    return ActiveWorkDecisionProof{*id, std::move(*paragraph), memory->windowStartedAt(), memory->windowEndedAt()};
}

bool ActiveWorkQuotationPolicy::wasSupplied(std::string_view quote, std::optional<std::string_view> prompt,
                                            const std::optional<Uuid>& memoryID) {
    if (!prompt) return false;
    std::string_view scope = *prompt;
    if (memoryID) {
        const std::optional<std::string_view> element = memoryElement(*prompt, *memoryID);
        if (!element) return false;
        scope = *element;
    }
    const std::string normalizedScope = withoutWhiteSpace(ActiveWorkStateEvidencePolicy::decodingEntities(scope));
    const std::string normalizedQuote = withoutWhiteSpace(ActiveWorkStateEvidencePolicy::decodingEntities(quote));
    return normalizedScope.find(normalizedQuote) != std::string::npos;
}

}  // namespace quenby
