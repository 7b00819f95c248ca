#include "QuenbyCore/foundation/UnicodeText.h"

#include "QuenbyCore/foundation/CodePointText.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uidna.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace quenby::text {

namespace {

// One character break iterator per thread: creating one loads ICU's rules,
// which costs far more than a walk over a short text.
icu::BreakIterator* threadCharacterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) created.reset();
        return created;
    }();
    return it.get();
}

bool isASCII(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::vector<size_t> characterBoundaries(std::string_view s) {
    std::vector<size_t> bounds{0};
    if (s.empty()) return bounds;
    // Only "\r\n" joins two ASCII bytes into one character.
    if (isASCII(s)) {
        for (size_t i = 1; i <= s.size(); ++i)
            if (!(i < s.size() && s[i - 1] == '\r' && s[i] == '\n')) bounds.push_back(i);
        return bounds;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::BreakIterator* it = threadCharacterIterator();
    UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
    if (U_FAILURE(status) || !it) {
        if (ut) utext_close(ut);
        // Fall back to code points.
        int32_t i = 0;
        while (static_cast<size_t>(i) < s.size()) {
            UChar32 c;
            U8_NEXT(s.data(), i, static_cast<int32_t>(s.size()), c);
            bounds.push_back(static_cast<size_t>(i));
        }
        return bounds;
    }
    it->setText(ut, status);
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) bounds.push_back(static_cast<size_t>(p));
    // Detach the text before closing it; the iterator outlives this call.
    UText* empty = utext_openUTF8(nullptr, "", 0, &status);
    it->setText(empty, status);
    utext_close(ut);
    utext_close(empty);
    return bounds;
}

std::vector<std::string_view> characters(std::string_view s) {
    const std::vector<size_t> bounds = characterBoundaries(s);
    std::vector<std::string_view> out;
    out.reserve(bounds.size() - 1);
    for (size_t i = 1; i < bounds.size(); ++i) out.push_back(s.substr(bounds[i - 1], bounds[i] - bounds[i - 1]));
    return out;
}

namespace {

std::string fromUnicodeString(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// One converter for the process: ICU's UTS #46 object is immutable once made.
const UIDNA* hostConverter() {
    static const UIDNA* converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* made = uidna_openUTS46(UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                          UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return converter;
}

using HostConversion = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*, UErrorCode*);

std::optional<std::string> convertHost(std::string_view host, HostConversion convert) {
    const UIDNA* converter = hostConverter();
    if (!converter || host.empty()) return std::nullopt;
    std::string out(host.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = convert(converter, host.data(), static_cast<int32_t>(host.size()), out.data(),
                                   static_cast<int32_t>(out.size()), &info, &status);
    if (U_FAILURE(status) || info.errors != 0 || length <= 0) return std::nullopt;
    out.resize(static_cast<size_t>(length));
    return out;
}

}  // namespace

std::optional<std::string> hostToUnicode(std::string_view host) { return convertHost(host, uidna_nameToUnicodeUTF8); }

std::optional<std::string> hostToASCII(std::string_view host) { return convertHost(host, uidna_nameToASCII_UTF8); }

bool isValidUTF8(std::string_view s) {
    int32_t i = 0;
    const int32_t n = static_cast<int32_t>(s.size());
    while (i < n) {
        // Runs of ASCII are skipped eight bytes at a time.
        uint64_t word;
        if (i + 8 <= n && (std::memcpy(&word, s.data() + i, 8), (word & 0x8080808080808080ULL) == 0)) {
            i += 8;
            continue;
        }
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        if (c < 0) return false;
    }
    return true;
}

std::string sanitizeUTF8(std::string_view s) {
    if (isValidUTF8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    int32_t i = 0;
    const int32_t n = static_cast<int32_t>(s.size());
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        if (c < 0) appendUTF8(out, 0xFFFD);
        else out.append(s.data() + start, static_cast<size_t>(i - start));
    }
    return out;
}

namespace {

bool breakClassStandsAlone(UChar32 c) {
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_OTHER:
        case U_GCB_CONTROL:
        case U_GCB_CR:
        case U_GCB_LF: return true;
        default: return false;
    }
}

}  // namespace

size_t codePointCount(std::string_view validUTF8) {
    size_t n = 0;
    for (char c : validUTF8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::vector<bool> basicPlaneTable(bool (*property)(int32_t codePoint)) {
    std::vector<bool> table(0x10000);
    for (int32_t p = 0; p < 0x10000; ++p) table[static_cast<size_t>(p)] = property(p);
    return table;
}

namespace {

// The basic plane's answers, looked up once: the property lookup costs more
// than the rest of counting a CJK character.
const std::vector<bool>& basicPlaneStandsAlone() {
    static const std::vector<bool> basic = basicPlaneTable(breakClassStandsAlone);
    return basic;
}

}  // namespace

bool standsAlone(int32_t c) {
    if (c < 0x80) return c >= 0;
    if (c > 0xFFFF) return breakClassStandsAlone(c);
    return basicPlaneStandsAlone()[static_cast<size_t>(c)];
}

// ASCII text is one character per byte, except "\r\n", which is one cluster.
bool isSimpleASCII(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) return false;
        if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') return false;
    }
    return true;
}

std::string_view trimmingCodePoints(std::string_view s, bool (*drop)(int32_t codePoint)) {
    if (s.size() > INT32_MAX) return s;
    const auto n = static_cast<int32_t>(s.size());
    int32_t begin = 0;
    while (begin < n) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s.data(), next, n, c);
        if (!drop(c)) break;
        begin = next;
    }
    int32_t end = n;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s.data(), begin, previous, c);
        if (!drop(c)) break;
        end = previous;
    }
    return s.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

std::optional<size_t> standaloneCount(std::string_view s) {
    if (s.size() > INT32_MAX) return std::nullopt;
    // Read inline: a call and a guard per code point would cost more than the rest.
    const auto& alone = basicPlaneStandsAlone();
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
            // Other planes, and invalid bytes, which fail here.
            auto next = static_cast<int32_t>(i);
            UChar32 other;
            U8_NEXT(b, next, static_cast<int32_t>(n), other);
            if (!standsAlone(other)) return std::nullopt;
            i = static_cast<size_t>(next);
            ++count;
            continue;
        }
        if (!alone[cp]) return std::nullopt;
        ++count;
    }
    return count;
}

size_t characterCount(std::string_view text) {
    if (isSimpleASCII(text)) return text.size();
    if (const auto n = standaloneCount(text)) return *n;
    // A cluster never spans a line feed (it breaks before and after one, and
    // only "\r\n" joins), so each line counts on its own: a text with one
    // joining character then runs the break iterator over that line only.
    size_t total = 0;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (isSimpleASCII(line))
            total += line.size();
        else if (const auto n = standaloneCount(line))
            total += *n;
        else
            total += characterBoundaries(line).size() - 1;
        if (end == std::string_view::npos) break;
        total += (!line.empty() && line.back() == '\r') ? 0 : 1;  // "\r\n" is one character
        start = end + 1;
    }
    return total;
}

std::string characterPrefix(std::string_view s, size_t count) {
    // Never more characters than bytes; a text within the count is whole.
    if (s.size() <= count || characterCount(s) <= count) return std::string(s);
    auto b = characterBoundaries(s);
    if (count + 1 >= b.size()) return std::string(s);
    return std::string(s.substr(0, b[count]));
}

std::string characterSuffix(std::string_view s, size_t count) {
    auto b = characterBoundaries(s);
    const size_t total = b.size() - 1;
    if (count >= total) return std::string(s);
    return std::string(s.substr(b[total - count]));
}

bool isWhitespaceOrNewline(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }
bool isDigit(char32_t c) { return u_isdigit(static_cast<UChar32>(c)); }
bool isMark(char32_t c) {
    const int8_t t = u_charType(static_cast<UChar32>(c));
    return t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || t == U_COMBINING_SPACING_MARK;
}
// Letters, marks and numbers of every kind (², ½, Ⅳ as well as 7).
bool isAlphanumeric(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isLetterOrNumber(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::string_view trimmedASCII(std::string_view s, std::string_view blanks) {
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string trimmed(std::string_view s) {
    if (isValidUTF8(s)) {
        // Valid text comes back as it was but for the trimmed ends, so they
        // are found in place, without converting the whole text.
        return std::string(trimmingCodePoints(s, [](int32_t c) { return isWhitespaceOrNewline(static_cast<char32_t>(c)); }));
    }
    const auto u = toUTF32(s);
    size_t b = 0, e = u.size();
    while (b < e && isWhitespaceOrNewline(u[b])) ++b;
    while (e > b && isWhitespaceOrNewline(u[e - 1])) --e;
    if (b == 0 && e == u.size()) return sanitizeUTF8(s);
    return toUTF8(std::u32string_view(u).substr(b, e - b));
}

std::string canonicalComposition(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(s);
    const icu::UnicodeString normalised =
        nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size()))), status);
    if (U_FAILURE(status)) return std::string(s);
    std::string out;
    normalised.toUTF8String(out);
    return out;
}

bool containsCanonically(std::string_view haystack, std::string_view needle) {
    return canonicalComposition(haystack).find(canonicalComposition(needle)) != std::string::npos;
}

std::string lowercased(std::string_view s) {
    // Plain ASCII lowercases the same in the root locale; identifiers are checked by the thousand.
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return asciiLowercased(s);
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    u.toLower(icu::Locale::getRoot());
    return fromUnicodeString(u);
}

std::string uppercased(std::string_view s) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    u.toUpper(icu::Locale::getRoot());
    return fromUnicodeString(u);
}

std::string asciiLowercased(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string lowercasedLettersAndNumbers(std::string_view s, bool keepMarks) {
    std::string out;
    bool keptPrevious = false;
    for (char32_t c : toUTF32(lowercased(s))) {
        const bool mark = (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
        const bool keep = isLetterOrNumber(c) || (keepMarks && keptPrevious && mark);
        if (keep) appendUTF8(out, c);
        keptPrevious = keep;
    }
    return out;
}

DecodedCodePoint decodeCodePoint(std::string_view s, size_t at) {
    // No sequence is longer than four bytes, so the rest of a long text is never looked at.
    const std::string_view rest = s.substr(at, 4);
    DecodedCodePoint decoded;
    const auto lead = static_cast<unsigned char>(rest[0]);
    const size_t announced = (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    decoded.cutOff = announced > rest.size();
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(rest.data(), i, static_cast<int32_t>(rest.size()), c);
    decoded.length = static_cast<size_t>(i);
    decoded.valid = c >= 0;
    if (decoded.valid) decoded.value = static_cast<char32_t>(c);
    return decoded;
}

std::u32string toUTF32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    int32_t i = 0;
    const int32_t n = static_cast<int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        appendUTF8(out, 0xFFFD);
    }
}

std::string toUTF8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) appendUTF8(out, c);
    return out;
}

bool containsAny(std::string_view s, std::initializer_list<std::string_view> needles) {
    for (auto needle : needles)
        if (s.find(needle) != std::string_view::npos) return true;
    return false;
}

std::vector<std::string_view> nonEmptyLines(std::string_view s) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('\n', start);
        if (end == std::string_view::npos) end = s.size();
        if (end > start) lines.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace quenby::text
