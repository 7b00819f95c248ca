#include <gtest/gtest.h>

#include "QuenbyCore/memory/evidence/EvidenceText.h"

namespace quenby {
namespace {

using MemoryPromptBuilder::redacted;

// Text with non-ASCII characters: the words match under full case folding
// (ſ is s, K is k, ß is ss), so these must be redacted exactly as ASCII text
// is, and text without the words must come back unchanged.
TEST(RedactionFoldingTest, NonASCIITextMatchesUnderCaseFolding) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"数据 TOKEN=abc 后", "数据 TOKEN=[REDACTED] 后"},
        {"数据 \u212Aey toKen=abc", "数据 \u212Aey toKen=[REDACTED]"},    // KELVIN SIGN in another word
        {"数据 to\u212Aen=abc 后", "数据 to\u212Aen=[REDACTED] 后"},      // KELVIN SIGN folds to k
        {"数据 \u017Fecret=abc 后", "数据 \u017Fecret=[REDACTED] 后"},    // LONG S folds to s
        {"数据 pa\u00DFword=abc 后", "数据 pa\u00DFword=[REDACTED] 后"},  // SHARP S folds to ss
        {"数据 PA\u1E9EWORD=abc 后", "数据 PA\u1E9EWORD=[REDACTED] 后"},  // CAPITAL SHARP S
        {"数据 ＡＰＩ=abc 后", "数据 ＡＰＩ=abc 后"},                     // full-width letters stay themselves
        {"数据 Bearer abcdefgh123 后", "数据 Bearer [REDACTED] 后"},
        {"数据 BEARER \u212A\u017Fabcdefg 后", "数据 Bearer [REDACTED] 后"},
        {"数据 bea\u0280er abcdefgh123", "数据 bea\u0280er abcdefgh123"},
        {"数据 value=\"普通文本\" title=\"发送\"", "数据 value=\"普通文本\" title=\"发送\""},
        {"- AXStaticText value=\"项目进度 api\" 数据", "- AXStaticText value=\"项目进度 api\" 数据"},
    };
    for (const auto& c : cases) EXPECT_EQ(redacted(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace quenby
