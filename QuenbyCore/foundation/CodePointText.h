#pragma once

// Code-point helpers shared by the character counting and trimming of UTF-8
// text, apart from UnicodeText.h for the few places that walk code points.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quenby::text {

// Whether a code point is of a break class that never joins a neighbour of
// such a class (other, control, CR, LF; only "\r\n" joins): text made of them
// only has one character per code point. False for invalid (negative) ones.
bool standsAlone(int32_t codePoint);

// `property` of every code point of the basic plane, asked once: for
// properties asked of every character of long texts, whose lookup costs more
// than the rest of the work.
std::vector<bool> basicPlaneTable(bool (*property)(int32_t codePoint));

// Code points of valid UTF-8: the bytes that begin one.
size_t codePointCount(std::string_view validUTF8);

// The character count of valid text whose code points all stand alone (one
// character each, "\r\n" one); nullopt for any other text.
std::optional<size_t> standaloneCount(std::string_view s);

// ASCII without "\r\n": one character per byte.
bool isSimpleASCII(std::string_view s);

// The text without the code points at either end for which `drop` holds; an
// invalid sequence reaches `drop` as a negative value.
std::string_view trimmingCodePoints(std::string_view s, bool (*drop)(int32_t codePoint));

}  // namespace quenby::text
