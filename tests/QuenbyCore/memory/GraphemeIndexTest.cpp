#include "QuenbyCore/memory/evidence/GraphemeIndex.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

// countOf counts by code points where no character can join, else line by
// line; the result must equal one pass of the break iterator over the whole
// text, around line feeds above all.
TEST(GraphemeIndexTest, CountOfEqualsWholeTextCount) {
    const std::string cases[] = {
        "",
        "\n",
        "\n\n",
        "\r\n",
        "\r\r\n\n",
        "plain ascii\nwith lines\n",
        "Window: 2024-05-01T09:10:00Z \u2014 2024-05-01T09:20:00Z\nEvent count: 3\n",
        "汉字\n汉字\r\n汉字\r",
        "e\u0301\n\u0301leading mark after a line feed",
        "\u0301\r\n\u0301",
        "👍🏽👨‍👩‍👧\n🇨🇳🇫🇷\n",
        "last line without feed: 数据库",
        "trailing cr only: 数据\r",
        "\xE4\xB8\n\xFF invalid bytes",
        "mixed\r\nascii line\n项目进度\n\nvalue: 1,024\r\n",
        // Eight bytes at a time: carriage returns at each offset of a word.
        "0123456\r\n0123456\r0123\r\n\r\r\r\r\r\r\r\r\n",
        "01234567\r\n01234567\r",
        "Save as… \u2014 数据库\u200D连接",
        // Ill-formed sequences: surrogate, overlong, truncated at the end.
        "\xed\xa0\x80 surrogate", "\xe0\x80\x80 overlong", "\xc1\xbf", "tail \xe4\xb8", "tail \xc3",
        "\xef\xbf\xbf\xef\xbf\xbe nonchars", "\xf0\x9f\x91\x8d four bytes",
        // Other planes: alone, joined by a modifier, and past the last code point.
        "\xf0\xa0\x80\x80\xf0\x90\x8d\x88 ext-B", "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd modifier",
        "\xf4\x90\x80\x80 beyond",
    };
    for (const auto& text : cases) {
        EXPECT_EQ(GraphemeIndex::countOf(text), GraphemeIndex(text).count()) << text;
        EXPECT_EQ(GraphemeIndex::countOf(text), text::characterCount(text)) << text;
        const GraphemeIndex index(text);
        for (size_t n = 0; n <= index.count(); ++n)
            EXPECT_EQ(std::string(index.prefix(n)), text::characterPrefix(text, n)) << text << " " << n;
    }
}

TEST(GraphemeIndexTest, CountOfLongMixedText) {
    std::string text;
    for (int i = 0; i < 500; ++i) {
        text += "{\"id\":\"" + std::to_string(i) + "\",\"window\":\"notes.md\"}\n";
        if (i % 7 == 0) text += "{\"selected_text\":\"数据库连接 e\u0301 👍🏽\"}\r\n";
    }
    EXPECT_EQ(GraphemeIndex::countOf(text), GraphemeIndex(text).count());
}

// Text whose code points all stand alone is counted without the break
// iterator; every code point, between neighbours of several kinds, must count
// as the iterator counts it.
TEST(GraphemeIndexTest, EveryCodePointCountsAsTheBreakIteratorCounts) {
    std::vector<char32_t> codePoints;
    for (char32_t c = 0x80; c <= 0xFFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF) codePoints.push_back(c);
    // Symbols and emoji with their modifiers, the first supplementary
    // ideographs, tags and variation selectors.
    for (const auto& [from, to] :
         {std::pair<char32_t, char32_t>{0x1F000, 0x1FAFF}, {0x20000, 0x200FF}, {0xE0000, 0xE01EF}})
        for (char32_t c = from; c <= to; ++c) codePoints.push_back(c);
    for (const char32_t c : codePoints) {
        const std::string cp = text::toUTF8(std::u32string_view(&c, 1));
        const std::string sample = "a" + cp + cp + "\r\n" + cp + "字\t" + cp;
        const size_t expected = text::characterCount(sample);
        ASSERT_EQ(GraphemeIndex::countOf(sample), expected) << std::hex << uint32_t(c);
        ASSERT_EQ(GraphemeIndex(sample).count(), expected) << std::hex << uint32_t(c);
    }
}

}  // namespace
}  // namespace quenby
