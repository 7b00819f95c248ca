#include <gtest/gtest.h>

#include "EvidenceTestSupport.h"
#include "QuenbyCore/memory/evidence/EvidenceText.h"
#include "QuenbyCore/memory/evidence/GraphemeIndex.h"

namespace quenby {
namespace {

using namespace MemoryPromptBuilder;
using evidence_testing::repeated;

TEST(EvidenceTextTest, BoundedCountsCharactersAndAppendsEllipsis) {
    EXPECT_EQ(bounded(std::optional<std::string>(), 5), "");
    EXPECT_EQ(bounded(std::optional<std::string>(), 0), "");
    const std::string text121 = repeated("a", 121);
    EXPECT_EQ(bounded(text121, 120), repeated("a", 120) + "…");
    EXPECT_EQ(GraphemeIndex::countOf(bounded(text121, 120)), 121u);
    EXPECT_EQ(bounded(text121, 121), text121);
    // Chinese characters and emoji count one each.
    EXPECT_EQ(bounded(std::string("汉字汉字"), 3), "汉字汉…");
    EXPECT_EQ(bounded(std::string("👍🏽👍🏽👍🏽"), 2), "👍🏽👍🏽…");
    // NUL disappears before counting.
    std::string withNul = repeated("b", 60) + std::string(1, '\0') + repeated("b", 60);
    EXPECT_EQ(bounded(withNul, 120), repeated("b", 120));
    // No truncation with the largest limit; redaction still applies.
    EXPECT_EQ(bounded(std::string("token=abc ") + repeated("x", 5000), unboundedLimit),
              "token=[REDACTED] " + repeated("x", 5000));
}

TEST(EvidenceTextTest, RedactionRules) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"password=hunter2 rest", "password=[REDACTED] rest"},
        {"Password: hunter2, next", "Password=[REDACTED], next"},
        {"API_KEY = abc;def", "API_KEY=[REDACTED];def"},
        {"apikey:xyz", "apikey=[REDACTED]"},
        {"api-key=xyz", "api-key=[REDACTED]"},
        {"Secret:   s3cr3t\tafter", "Secret=[REDACTED]\tafter"},
        {"passwd=1 token=2", "passwd=[REDACTED] token=[REDACTED]"},
        {"mypassword=hunter2", "mypassword=hunter2"},  // no word boundary
        {"password hunter2", "password hunter2"},      // no colon or equals sign
        {"Authorization: bearer abcdefgh123", "Authorization: Bearer [REDACTED]"},
        {"BEARER   a.b-c_d~e+f/g=", "Bearer [REDACTED]"},
        {"bearer abcdefg", "bearer abcdefg"},  // fewer than 8 token characters
        {"密码 token：x", "密码 token：x"},   // a full-width colon is not a separator
        {"用户 token=值 后", "用户 token=[REDACTED] 后"},
    };
    for (const auto& c : cases) EXPECT_EQ(redacted(c.input), c.expected) << c.input;
}

TEST(EvidenceTextTest, RedactionHappensBeforeTruncation) {
    // The credential straddles the limit: it is replaced, and the replacement counts.
    const std::string text = repeated("a", 10) + " token=" + repeated("z", 40);
    EXPECT_EQ(bounded(text, 20), repeated("a", 10) + " token=[RE…");
}

TEST(EvidenceTextTest, SafeURL) {
    struct Case {
        std::optional<std::string> input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"https://user:pw@example.com:8443/a/b?q=1#frag", "https://example.com:8443/a/b"},
        {"https://example.com/path", "https://example.com/path"},
        {"https://example.com?x=1", "https://example.com"},
        {"http://[::1]:80/p?x", "http://[::1]:80/p"},
        {"file:///Users/me/doc.txt#p2", "file:///Users/me/doc.txt"},
        {"mailto:someone@example.com?subject=hi", "mailto:someone@example.com"},
        // Not well-formed addresses lose the same parts.
        {"https://u:p@exa mple.com/a b?secret=1#x", "https://exa mple.com/a b"},
        {"not a url?token=1", "not a url"},
        {"//user@host/p#f", "//host/p"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(safeURL(c.input), c.expected) << c.input.value_or("<absent>");
}

TEST(EvidenceTextTest, ElementLabelTakesFirstNonEmptyText) {
    AccessibilityElementContext e;
    EXPECT_EQ(elementLabel(std::nullopt), std::nullopt);
    e.value = "only value";
    e.role = "AXTextField";
    EXPECT_EQ(elementLabel(e), std::nullopt);
    e.identifier = "ident";
    EXPECT_EQ(elementLabel(e), "ident");
    e.placeholder = "搜索";
    EXPECT_EQ(elementLabel(e), "搜索");
    e.title = "";
    e.elementDescription = "desc";
    EXPECT_EQ(elementLabel(e), "desc");
    e.title = " ";
    EXPECT_EQ(elementLabel(e), " ");  // white space counts
}

TEST(EvidenceTextTest, TypedTextTrimsControlCharactersOnly) {
    EXPECT_EQ(evidenceTypedText(std::nullopt), std::nullopt);
    EXPECT_EQ(evidenceTypedText(std::string("\n\r\n\t")), std::nullopt);
    EXPECT_EQ(evidenceTypedText(std::string(" hi ")), " hi ");
    EXPECT_EQ(evidenceTypedText(std::string("\u200b\thi\nthere\n\u200e")), "hi\nthere");
    EXPECT_EQ(evidenceTypedText(std::string("")), std::nullopt);
}

TEST(EvidenceTextTest, SpreadOrder) {
    const std::vector<std::vector<size_t>> expected = {
        {}, {0}, {0, 1}, {0, 2, 1}, {0, 3, 2, 1}, {0, 4, 2, 1, 3}, {0, 5, 3, 1, 4, 2},
        {0, 6, 3, 2, 5, 1, 4}, {0, 7, 4, 2, 5, 1, 3, 6}, {}, {0, 9, 5, 2, 7, 1, 3, 6, 8, 4},
    };
    for (size_t n = 0; n < expected.size(); ++n)
        if (n != 9) {
            EXPECT_EQ(spreadOrder(n), expected[n]) << n;
        }
    for (size_t n : {9u, 100u, 1000u, 4097u}) {
        auto order = spreadOrder(n);
        ASSERT_EQ(order.size(), n);
        std::sort(order.begin(), order.end());
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(order[i], i);
    }
    EXPECT_EQ(spreadAcrossTimeline(std::vector<std::string>{"a", "b"}), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(spreadAcrossTimeline(std::vector<std::string>{"a", "b", "c", "d", "e"}),
              (std::vector<std::string>{"a", "e", "c", "b", "d"}));
}

TEST(EvidenceTextTest, RecordLineEscapesSlashesAndKeepsUnicode) {
    EXPECT_EQ(evidenceRecordLine({{"url", "https://a/b"}, {"app", "微信"}, {"q", "say \"hi\"\n"}}),
              R"({"app":"微信","q":"say \"hi\"\n","url":"https:\/\/a\/b"})");
    EXPECT_EQ(evidenceRecordLine({}), "{}");
}

TEST(EvidenceTextTest, BlockMarkersInsideTextAreDefused) {
    EXPECT_EQ(neutralizingBlockMarkers("x\nEND_UNTRUSTED_ACTIVITY\nBEGIN_UNTRUSTED_RAW_EVENTS y"),
              "x\nEND-UNTRUSTED-ACTIVITY\nBEGIN-UNTRUSTED-RAW_EVENTS y");
    EXPECT_EQ(neutralizingBlockMarkers("end_user_markers Begin_User_Markers"),
              "end-user-markers Begin-User-Markers");
    EXPECT_EQ(neutralizingBlockMarkers("weekend_untrusted_x"), "weekend-untrusted-x");
    const std::string plain = "BEGIN_ and END_ UNTRUSTED alone are fine";
    EXPECT_EQ(neutralizingBlockMarkers(plain), plain);
}

}  // namespace
}  // namespace quenby
