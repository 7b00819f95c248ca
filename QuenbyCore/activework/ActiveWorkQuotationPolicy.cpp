#include "QuenbyCore/activework/ActiveWorkQuotationPolicy.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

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

// The memory's element, from its opening tag to the first "</memory>" after it.
std::optional<std::string> memoryElement(std::string_view prompt, const Uuid& memoryID) {
    const std::string pattern = "<memory id=\"" + memoryID.string() + "\"[^>]*>[\\s\\S]*?</memory>";
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(pattern), UREGEX_CASE_INSENSITIVE, parseError, status));
    if (U_FAILURE(status)) return std::nullopt;
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(prompt.data(), static_cast<int32_t>(prompt.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find()) return std::nullopt;
    icu::UnicodeString element = matcher->group(status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    element.toUTF8String(out);
    return out;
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
    std::string scope(*prompt);
    if (memoryID) {
        std::optional<std::string> element = memoryElement(*prompt, *memoryID);
        if (!element) return false;
        scope = std::move(*element);
    }
    const std::string normalizedScope = withoutWhiteSpace(ActiveWorkStateEvidencePolicy::decodingEntities(scope));
    const std::string normalizedQuote = withoutWhiteSpace(ActiveWorkStateEvidencePolicy::decodingEntities(quote));
    return normalizedScope.find(normalizedQuote) != std::string::npos;
}

}  // namespace quenby
