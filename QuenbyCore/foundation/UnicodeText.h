#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 text helpers on ICU. Lengths count user-perceived characters
// (grapheme clusters), as the system's texts are measured.
namespace quenby::text {

bool isValidUTF8(std::string_view s);
// Replaces every invalid sequence with U+FFFD.
std::string sanitizeUTF8(std::string_view s);

// Number of grapheme clusters.
size_t characterCount(std::string_view s);
// The first `count` grapheme clusters.
std::string characterPrefix(std::string_view s, size_t count);
// The last `count` grapheme clusters.
std::string characterSuffix(std::string_view s, size_t count);
// Byte offsets of the grapheme-cluster boundaries of `s`, 0 and s.size()
// included; invalid bytes break as U+FFFD would. The one home of the
// character break iterator (one per thread); code points should ICU fail.
std::vector<size_t> characterBoundaries(std::string_view s);
// The grapheme clusters of `s` in order, as views into it.
std::vector<std::string_view> characters(std::string_view s);

// Trims Unicode white space and line breaks at both ends.
std::string trimmed(std::string_view s);
// Trims the given bytes (ASCII white space unless told) at both ends: for
// formats whose blanks are ASCII by definition.
std::string_view trimmedASCII(std::string_view s, std::string_view blanks = " \t\r\n\v\f");
// The canonical composed form (NFC), under which canonically equivalent texts
// are equal byte for byte; `s` itself when ICU cannot normalise it.
std::string canonicalComposition(std::string_view s);
// Whether `haystack` holds `needle`, canonically equivalent characters equal.
bool containsCanonically(std::string_view haystack, std::string_view needle);
// Full Unicode lower-casing (root locale).
std::string lowercased(std::string_view s);
std::string uppercased(std::string_view s);
// Lower-cases A-Z only; every other byte stays as it is.
std::string asciiLowercased(std::string_view s);
// The letters and numbers of `s` (any script, any kind of number), lower-cased,
// everything else dropped; with `keepMarks`, a combining mark stays too when
// the character before it was kept. Texts compared by their words alone
// compare equal this way.
std::string lowercasedLettersAndNumbers(std::string_view s, bool keepMarks = false);

// A host name through ICU's IDNA conversion (UTS #46, non-transitional, STD3
// rules, bidi and joiner checks): its Unicode form ("例子.中国") or its ASCII
// form ("xn--fsqu00a.xn--fiqs8s"), lower-cased. None when the conversion
// reports any error. Thread-safe.
std::optional<std::string> hostToUnicode(std::string_view host);
std::optional<std::string> hostToASCII(std::string_view host);

// Code-point classes.
bool isLetter(char32_t c);
bool isDigit(char32_t c);
bool isMark(char32_t c);
bool isAlphanumeric(char32_t c);  // letter, mark or number (any kind)
bool isLetterOrNumber(char32_t c);  // letter or number (any kind), no mark
bool isWhitespaceOrNewline(char32_t c);

// Whether `s` holds any of `needles` (byte-wise, as written).
bool containsAny(std::string_view s, std::initializer_list<std::string_view> needles);
// The non-empty lines of `s` split at "\n", as views into it.
std::vector<std::string_view> nonEmptyLines(std::string_view s);

// One code point read from UTF-8 text.
struct DecodedCodePoint {
    char32_t value = 0xFFFD;  // U+FFFD for an invalid sequence
    // Its bytes; for an invalid sequence those up to the first that cannot
    // continue it (at least one), as sanitizeUTF8 replaces them.
    size_t length = 1;
    bool valid = false;
    // The lead byte announces more bytes (by its bit pattern) than the text has
    // left: a character cut off at the end.
    bool cutOff = false;
};
// The code point starting at byte `at` (< s.size()) of `s`.
DecodedCodePoint decodeCodePoint(std::string_view s, size_t at);

// Decodes UTF-8 into code points (invalid bytes become U+FFFD).
std::u32string toUTF32(std::string_view s);
std::string toUTF8(std::u32string_view s);
void appendUTF8(std::string& out, char32_t c);

}  // namespace quenby::text
