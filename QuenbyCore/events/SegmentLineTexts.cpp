#include "QuenbyCore/events/SegmentLineTexts.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quenby {

namespace {

// Where the run of printable ASCII bytes other than '"' and '\\' from `i`
// ends, found eight bytes at a time: most of a line's text is such bytes.
size_t plainASCIIRunEnd(std::string_view s, size_t i) {
    constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    const auto hasByteBelow = [](uint64_t v, uint64_t n) { return (v - ones * n) & ~v & highs; };
    while (i + 8 <= s.size()) {
        uint64_t v;
        std::memcpy(&v, s.data() + i, 8);
        if ((v & highs) || hasByteBelow(v, 0x20) || hasByteBelow(v ^ (ones * '"'), 1) ||
            hasByteBelow(v ^ (ones * '\\'), 1))
            break;
        i += 8;
    }
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
        ++i;
    }
    return i;
}

// One past the closing quote of the string token opening at `open`, when the
// JSON parser certainly accepts it: no control character, only one-letter
// escapes, well-formed UTF-8. npos for anything else (a \u escape, a flaw, no
// end), which is left to the parser to judge.
size_t plainStringEnd(std::string_view s, size_t open) {
    size_t i = open + 1;
    while (i < s.size()) {
        i = plainASCIIRunEnd(s, i);
        if (i >= s.size()) break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"') return i + 1;
        if (c < 0x20) return std::string_view::npos;
        if (c == '\\') {
            if (i + 1 >= s.size() || std::string_view("\"\\/bfnrt").find(s[i + 1]) == std::string_view::npos)
                return std::string_view::npos;
            i += 2;
            continue;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t continuation = 0;
        unsigned char low = 0x80, high = 0xBF;  // bounds of the first continuation byte
        if (c >= 0xC2 && c <= 0xDF) {
            continuation = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            continuation = 2;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            continuation = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return std::string_view::npos;
        }
        if (i + continuation >= s.size()) return std::string_view::npos;
        for (size_t k = 1; k <= continuation; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return std::string_view::npos;
        }
        i += continuation + 1;
    }
    return std::string_view::npos;
}

}  // namespace

void segmentLineWithoutTexts(std::string_view line, std::string& out) {
    static constexpr std::array<std::string_view, 3> kTextKeys = {"text", "value", "selectedText"};
    out.clear();
    size_t copied = 0;
    std::string_view lastString;
    bool lastWasString = false;
    bool afterKey = false;
    std::string_view key;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '"') {
            const size_t end = plainStringEnd(line, i);
            if (end == std::string_view::npos) break;  // the rest is copied as it is
            const std::string_view content = line.substr(i + 1, end - i - 2);
            if (afterKey && !content.empty() && std::find(kTextKeys.begin(), kTextKeys.end(), key) != kTextKeys.end()) {
                out.append(line.substr(copied, i - copied)).append("\"\"");
                copied = end;
            }
            lastString = content;
            lastWasString = true;
            afterKey = false;
            i = end;
            continue;
        }
        if (c == ':') {
            afterKey = lastWasString;
            key = lastString;
            lastWasString = false;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            afterKey = false;
            lastWasString = false;
        }
        ++i;
    }
    out.append(line.substr(copied));
}

}  // namespace quenby
