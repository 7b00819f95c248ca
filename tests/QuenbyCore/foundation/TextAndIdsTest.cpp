#include <gtest/gtest.h>

#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/foundation/Uuid.h"

using namespace quenby;

TEST(UnicodeText, CountsUserPerceivedCharacters) {
    struct Case {
        const char* text;
        size_t count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"数据库", 3},
        {"e\xCC\x81", 1},                                                   // e + combining acute
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},  // family emoji
        {"🇨🇳x", 2},
        {"a\r\nb", 3},  // CR LF is one character
        {"数\r\n", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(text::characterCount(c.text), c.count) << c.text;
}

TEST(UnicodeText, PrefixAndSuffixNeverSplitACharacter) {
    EXPECT_EQ(text::characterPrefix("ae\xCC\x81z", 2), "ae\xCC\x81");
    EXPECT_EQ(text::characterPrefix("数据库", 2), "数据");
    EXPECT_EQ(text::characterPrefix("ab", 5), "ab");
    EXPECT_EQ(text::characterSuffix("数据库", 1), "库");
}

TEST(UnicodeText, SplitsIntoCharactersInPlace) {
    using V = std::vector<std::string_view>;
    struct Case {
        std::string text;
        V characters;
    } cases[] = {
        {"", {}},
        {"ab", {"a", "b"}},
        {"a\r\nb", {"a", "\r\n", "b"}},
        {"cafe\xCC\x81!", {"c", "a", "f", "e\xCC\x81", "!"}},
        {"数据", {"数", "据"}},
        {"a\U0001F468\u200D\U0001F469b", {"a", "\U0001F468\u200D\U0001F469", "b"}},
        {"\xFF" "a\xE6\x95", {"\xFF", "a", "\xE6\x95"}},  // invalid bytes break as U+FFFD
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::characters(c.text), c.characters) << c.text;
        std::vector<size_t> bounds{0};
        for (const auto character : c.characters) bounds.push_back(bounds.back() + character.size());
        EXPECT_EQ(text::characterBoundaries(c.text), bounds) << c.text;
    }
}

TEST(UnicodeText, DecodesOneCodePoint) {
    struct Case {
        std::string text;
        size_t at;
        char32_t value;
        size_t length;
        bool valid;
        bool cutOff;
    } cases[] = {
        {"a", 0, U'a', 1, true, false},
        {"a中b", 1, U'中', 3, true, false},
        {"\xF0\x9F\x98\x80", 0, U'\U0001F600', 4, true, false},
        {"\xE4\xB8", 0, U'\uFFFD', 2, false, true},    // cut off at the end
        {"\xC0", 0, U'\uFFFD', 1, false, true},         // announces two bytes, has one
        {"\xC3(", 0, U'\uFFFD', 1, false, false},       // a byte that cannot continue it
        {"\xED\xA0\x80", 0, U'\uFFFD', 1, false, false},  // a surrogate
        {"\xE0\x80\x80", 0, U'\uFFFD', 1, false, false},  // overlong
        {"\xFF" "ab", 0, U'\uFFFD', 1, false, false},
        {"\x80", 0, U'\uFFFD', 1, false, false},
    };
    for (const auto& c : cases) {
        const text::DecodedCodePoint d = text::decodeCodePoint(c.text, c.at);
        EXPECT_EQ(d.value, c.value) << c.text;
        EXPECT_EQ(d.length, c.length) << c.text;
        EXPECT_EQ(d.valid, c.valid) << c.text;
        EXPECT_EQ(d.cutOff, c.cutOff) << c.text;
    }
}

TEST(UnicodeText, TrimsCasesAndClassifies) {
    EXPECT_EQ(text::trimmed(" \n\t\xE3\x80\x80 Hello 世界 \r\n"), "Hello 世界");  // ideographic space too
    EXPECT_EQ(text::trimmed("   "), "");
    EXPECT_EQ(text::lowercased("ÄBC Straße"), "äbc straße");
    // Plain ASCII takes a shorter path to the same answer.
    EXPECT_EQ(text::lowercased("Org.GNOME.TextEditor-2 [Z@]"), "org.gnome.texteditor-2 [z@]");
    EXPECT_EQ(text::lowercased(""), "");
    EXPECT_EQ(text::lowercased("I\xC4\xB0"), "i\x69\xCC\x87");  // İ lowercases to i and a combining dot
    EXPECT_TRUE(text::isAlphanumeric(U'数'));
    EXPECT_TRUE(text::isAlphanumeric(U'\u0301'));
    EXPECT_FALSE(text::isAlphanumeric(U'-'));
    EXPECT_TRUE(text::isDigit(U'7'));
}

// The byte-wise helpers for formats whose blanks and letters are ASCII by
// definition: nothing outside ASCII is touched.
TEST(UnicodeText, ASCIITrimsAndLowerCasing) {
    const struct {
        std::string_view text;
        std::string_view blanks;
        std::string_view trimmed;
    } trims[] = {
        {" \t\r\n\v\fabc \t\n", " \t\r\n\v\f", "abc"},
        {"  a b  ", " \t\r\n\v\f", "a b"},
        {" \t \n", " \t\r\n\v\f", ""},
        {"", " \t", ""},
        {" \tkey\r", " \t", "key\r"},                    // only the given blanks
        {"\xE3\x80\x80数\xE3\x80\x80", " \t\r\n\v\f", "\xE3\x80\x80数\xE3\x80\x80"},  // ideographic space stays
    };
    for (const auto& c : trims) EXPECT_EQ(text::trimmedASCII(c.text, c.blanks), c.trimmed) << c.text;
    EXPECT_EQ(text::trimmedASCII("\v x \f"), "x");  // ASCII white space unless told

    const struct {
        std::string_view text;
        std::string_view lowered;
    } lowers[] = {
        {"HTTPS", "https"}, {".JNLP", ".jnlp"}, {"Adwaita-Dark", "adwaita-dark"},
        {"ÄÖ İ Σ", "ÄÖ İ Σ"},  // non-ASCII bytes are left alone
        {"a1-_Z@[`{", "a1-_z@[`{"},
    };
    for (const auto& c : lowers) EXPECT_EQ(text::asciiLowercased(c.text), c.lowered) << c.text;
}

// Words compared by their letters and numbers alone, in any script; combining
// marks go unless asked for, and then only after a kept character.
TEST(UnicodeText, LowercasedLettersAndNumbers) {
    const struct {
        std::string_view text;
        bool keepMarks;
        std::string_view normalized;
    } cases[] = {
        {"Fix the Build-Script (v2)!", false, "fixthebuildscriptv2"},
        {"修复 构建脚本，第2版。", false, "修复构建脚本第2版"},
        {"ⅣⅤ ½ ²", false, "ⅳⅴ½²"},            // numbers of every kind, lower-cased
        {"Cafe\xCC\x81 Ä", false, "cafeä"},   // combining acute dropped
        {"Cafe\xCC\x81 Ä", true, "cafe\xCC\x81ä"},
        {"\xCC\x81" "e - \xCC\x81", true, "e"},  // a mark after nothing kept goes
        {"", true, ""},
        {"—…・", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::lowercasedLettersAndNumbers(c.text, c.keepMarks), c.normalized) << c.text;
    EXPECT_TRUE(text::isLetterOrNumber(U'数'));
    EXPECT_TRUE(text::isLetterOrNumber(U'Ⅳ'));
    EXPECT_FALSE(text::isLetterOrNumber(U'\u0301'));
    EXPECT_FALSE(text::isLetterOrNumber(U'_'));
}

TEST(UnicodeText, InvalidBytesAreReplaced) {
    EXPECT_TRUE(text::isValidUTF8("数据"));
    const std::string cut = std::string("数据").substr(0, 4);  // second character torn
    EXPECT_FALSE(text::isValidUTF8(cut));
    EXPECT_EQ(text::sanitizeUTF8(cut), "数\xEF\xBF\xBD");
}

TEST(UnicodeText, ContainsAnyAndNonEmptyLines) {
    EXPECT_TRUE(text::containsAny("gnome-terminal", {"xterm", "terminal"}));
    EXPECT_TRUE(text::containsAny("昨天的工作", {"今天", "昨天"}));
    EXPECT_FALSE(text::containsAny("Terminal", {"terminal"}));  // case as written
    EXPECT_FALSE(text::containsAny("", {"a"}));
    EXPECT_FALSE(text::containsAny("abc", {}));

    struct Case {
        std::string_view text;
        std::vector<std::string_view> lines;
    } cases[] = {
        {"", {}},
        {"\n\n", {}},
        {"one", {"one"}},
        {"\none\n\n two \nthree\n", {"one", " two ", "three"}},
        {"a\r\nb", {"a\r", "b"}},  // only line feeds split
    };
    for (const auto& c : cases) EXPECT_EQ(text::nonEmptyLines(c.text), c.lines) << c.text;
}

TEST(UnicodeText, CanonicalEquivalence) {
    const std::string composed = "caf\xc3\xa9";     // é as one code point
    const std::string decomposed = "cafe\xcc\x81";  // e + combining acute
    EXPECT_EQ(text::canonicalComposition(decomposed), composed);
    EXPECT_TRUE(text::containsCanonically("le " + composed + " noir", decomposed));
    EXPECT_TRUE(text::containsCanonically("le " + decomposed + " noir", composed));
    EXPECT_FALSE(text::containsCanonically("le cafe noir", composed));
}

TEST(Uuid, TextIsUpperCaseCanonicalAndParsesBack) {
    const Uuid u = Uuid::random();
    const std::string s = u.string();
    ASSERT_EQ(s.size(), 36u);
    EXPECT_EQ(s[14], '4');
    for (char c : s) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << s;
    EXPECT_EQ(Uuid::parse(s), u);
    EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_FALSE(Uuid::parse("E621E1F8C36C495A93FC0C247A3E6E5F"));
    EXPECT_FALSE(Uuid::parse("G621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_NE(Uuid::random(), Uuid::random());
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(randomBytes(32).size(), 32u);
}
