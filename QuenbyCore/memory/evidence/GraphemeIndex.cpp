#include "QuenbyCore/memory/evidence/GraphemeIndex.h"

#include <optional>
#include <vector>
#include <unicode/uchar.h>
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

}  // namespace

GraphemeIndex::GraphemeIndex(std::string_view text) : text_(text), ascii_(text::isSimpleASCII(text)) {
    if (ascii_) return;
    bounds_.push_back(0);
    if (text.empty()) return;
    if (simpleBoundaries(text, [&](size_t offset) { bounds_.push_back(offset); })) return;
    bounds_ = text::characterBoundaries(text);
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

std::optional<size_t> GraphemeIndex::standaloneCountOf(std::string_view text) { return text::standaloneCount(text); }

size_t GraphemeIndex::countOf(std::string_view text) { return text::characterCount(text); }

std::string GraphemeIndex::prefixOf(std::string_view text, size_t n) {
    if (text::isSimpleASCII(text)) return std::string(text.substr(0, std::min(n, text.size())));
    return std::string(GraphemeIndex(text).prefix(n));
}

}  // namespace quenby
