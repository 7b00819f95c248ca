#include "QuenbyCore/memory/evidence/GraphemeIndex.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "QuenbyCore/foundation/CodePointText.h"
#include "QuenbyCore/foundation/UnicodeText.h"


namespace quenby {

namespace {

// Calls `boundary(offset)` after each character of a text whose code points
// all stand alone; false, having called it for a prefix only, when one does
// not or the text is not valid UTF-8.
template <class F>
bool simpleBoundaries(std::string_view s, F&& boundary) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    if (static_cast<size_t>(length) != s.size()) return false;
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (!text::standsAlone(c)) return false;
        if (c == '\r' && i < length && bytes[i] == '\n') continue;  // "\r\n" ends after the line feed
        boundary(static_cast<size_t>(i));
    }
    return true;
}

std::unique_ptr<icu::BreakIterator> makeCharacterIterator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return nullptr;
    return it;
}

}  // namespace

GraphemeIndex::GraphemeIndex(std::string_view text) : text_(text), ascii_(text::isSimpleASCII(text)) {
    if (ascii_) return;
    bounds_.push_back(0);
    if (text.empty()) return;
    if (simpleBoundaries(text, [&](size_t offset) { bounds_.push_back(offset); })) return;
    bounds_.assign(1, 0);
    // One iterator per thread: creating one costs far more than a short text.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = makeCharacterIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = iterator ? utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status) : nullptr;
    if (!iterator || U_FAILURE(status) || !ut) {
        if (ut) utext_close(ut);
        // Code points as a last resort.
        for (size_t i = 1; i <= text.size(); ++i)
            if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) bounds_.push_back(i);
        return;
    }
    iterator->setText(ut, status);
    for (int32_t p = iterator->next(); p != icu::BreakIterator::DONE; p = iterator->next())
        bounds_.push_back(static_cast<size_t>(p));
    // Detach the iterator from the text before the text is released.
    iterator->setText(icu::UnicodeString());
    utext_close(ut);
}

std::string_view GraphemeIndex::prefix(size_t n) const {
    if (n >= count()) return text_;
    return text_.substr(0, offset(n));
}

std::string_view GraphemeIndex::suffix(size_t n) const {
    const size_t c = count();
    if (n >= c) return text_;
    return text_.substr(offset(c - n));
}

namespace {

// Whether each code point of the basic plane stands alone, one bit a code
// point, read inline: the shared lookup costs a call and a guard a code point,
// more than the rest of counting a CJK character.
const std::vector<uint64_t>& basicAlone() {
    static const std::vector<uint64_t> bits = [] {
        std::vector<uint64_t> b(0x10000 / 64, 0);
        for (int32_t c = 0; c < 0x10000; ++c)
            if (text::standsAlone(c)) b[static_cast<size_t>(c) / 64] |= uint64_t{1} << (c % 64);
        return b;
    }();
    return bits;
}

// What text::characterCount gives for valid text of the basic plane whose code
// points all stand alone (a code point a character, "\r\n" one); nullopt for
// any other text.
std::optional<size_t> aloneCount(std::string_view s) {
    const auto& alone = basicAlone();
    const auto* b = reinterpret_cast<const uint8_t*>(s.data());
    const size_t n = s.size();
    size_t count = 0;
    size_t i = 0;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    while (i < n) {
        // Eight ASCII bytes without a carriage return at once.
        if (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, b + i, 8);
            const uint64_t cr = word ^ (kOnes * '\r');
            if (((word | ((cr - kOnes) & ~cr)) & kHigh) == 0) {
                count += 8;
                i += 8;
                continue;
            }
        }
        const uint8_t c = b[i];
        if (c < 0x80) {
            // "\r\n" is one character: the line feed counts it.
            count += !(c == '\r' && i + 1 < n && b[i + 1] == '\n');
            ++i;
            continue;
        }
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            if (i + 1 >= n || (b[i + 1] & 0xC0) != 0x80) return std::nullopt;
            cp = (uint32_t{c} & 0x1F) << 6 | (b[i + 1] & 0x3F);
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (i + 2 >= n || (b[i + 1] & 0xC0) != 0x80 || (b[i + 2] & 0xC0) != 0x80) return std::nullopt;
            if ((c == 0xE0 && b[i + 1] < 0xA0) || (c == 0xED && b[i + 1] >= 0xA0)) return std::nullopt;
            cp = (uint32_t{c} & 0x0F) << 12 | (uint32_t{b[i + 1]} & 0x3F) << 6 | (b[i + 2] & 0x3F);
            i += 3;
        } else {
            return std::nullopt;  // other planes and invalid bytes take the full rules
        }
        if (!(alone[cp / 64] >> (cp % 64) & 1)) return std::nullopt;
        ++count;
    }
    return count;
}

}  // namespace

std::optional<size_t> GraphemeIndex::standaloneCountOf(std::string_view text) { return aloneCount(text); }

size_t GraphemeIndex::countOf(std::string_view text) {
    if (const auto n = aloneCount(text)) return *n;
    return text::characterCount(text);
}

std::string GraphemeIndex::prefixOf(std::string_view text, size_t n) {
    if (text::isSimpleASCII(text)) return std::string(text.substr(0, std::min(n, text.size())));
    return std::string(GraphemeIndex(text).prefix(n));
}

}  // namespace quenby
