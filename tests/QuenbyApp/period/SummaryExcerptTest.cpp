// The summary excerpt: lines joined, inline marks read, everything else literal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuenbyApp/period/SummaryExcerpt.h"

using namespace quenby::app;

namespace {

// Spans as "text" with style letters after a slash: e emphasis, s strong, c code, x strike.
std::vector<std::string> describe(const std::vector<SummarySpan>& spans) {
    std::vector<std::string> out;
    for (const SummarySpan& span : spans) {
        std::string style;
        if (span.emphasis) style += "e";
        if (span.strong) style += "s";
        if (span.code) style += "c";
        if (span.strike) style += "x";
        out.push_back(style.empty() ? span.text : span.text + "/" + style);
    }
    return out;
}

TEST(SummaryExcerptTest, InlineMarksOnTheJoinedLines) {
    struct Case {
        const char* name;
        const char* summary;
        std::vector<std::string> spans;
    };
    const Case cases[] = {
        {"joined lines with a bold word",
         "  整理接口文档  \n\n\t补齐 **鉴权** 一节\t\n   ",
         {"整理接口文档 补齐 ", "鉴权/s", " 一节"}},
        {"bold against Chinese text", "完成**重点**。", {"完成", "重点/s", "。"}},
        {"emphasis and strong", "*斜体* 和 __粗体__ 与 ***两者***", {"斜体/e", " 和 ", "粗体/s", " 与 ", "两者/es"}},
        {"strong around emphasis", "**外 *内* 外**", {"外 /s", "内/es", " 外/s"}},
        {"unbalanced markers stay literal", "未闭合 **粗体 与 *斜 和 `代码", {"未闭合 **粗体 与 *斜 和 `代码"}},
        {"one closer for two openers", "**a*", {"*", "a/e"}},
        {"spaced stars are not marks", "a * b * c", {"a * b * c"}},
        {"underscores inside a word", "snake_case_name 与 _x_", {"snake_case_name 与 ", "x/e"}},
        {"code keeps its marks", "运行 `make *all*` 后", {"运行 ", "make *all*/c", " 后"}},
        {"longer code fences", "`` a ` b ``", {"a ` b/c"}},
        {"strike", "~~旧方案~~ 新方案", {"旧方案/x", " 新方案"}},
        {"three tildes are text", "~~~a~~~", {"~~~a~~~"}},
        {"a link shows its text", "见[接口 **文档**](https://a.example/x_(y) \"标题\")。", {"见接口 ", "文档/s", "。"}},
        {"an image shows its text", "截图 ![登录页](shot.png) 已附", {"截图 登录页 已附"}},
        {"a broken link stays literal", "[文档](https://a.example 未闭合", {"[文档](https://a.example 未闭合"}},
        {"a reference link stays literal", "[文档][ref]", {"[文档][ref]"}},
        {"an autolink shows its address", "<https://a.example/x>", {"https://a.example/x"}},
        {"HTML stays literal, marks and all",
         "<b>粗</b> 与 <span title=\"*x*\">",
         {"<b>粗</b> 与 <span title=\"*x*\">"}},
        {"backslash escapes", "\\*不是强调\\* 与 \\\\ 和 \\q", {"*不是强调* 与 \\ 和 \\q"}},
        {"block syntax stays literal", "# 标题\n1. 列表\n> 引用", {"# 标题 1. 列表 > 引用"}},
        {"nothing but spaces", " \n\t\n ", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(summaryExcerpt(c.summary)), c.spans) << c.name;
    }
}

TEST(SummaryExcerptTest, ALongSummaryIsReadAsFarAsTheCardCanShow) {
    std::string summary = "**开头** ";
    while (summary.size() < 3 * kSummaryExcerptLimit) summary += "*甲 乙* 丙";
    const std::vector<SummarySpan> spans = summaryExcerpt(summary);
    ASSERT_GE(spans.size(), 2u);
    EXPECT_EQ(describe(spans)[0], "开头/s");
    std::string text;
    for (const SummarySpan& span : spans) text += span.text;
    EXPECT_LE(text.size(), kSummaryExcerptLimit);
    EXPECT_GT(text.size(), kSummaryExcerptLimit * 3 / 4);  // less the marks read as emphasis
    // Cut between characters, never inside one.
    const std::string tail = text.substr(text.size() - 3);
    EXPECT_TRUE(tail == "甲" || tail == "乙" || tail == "丙" || text.back() == ' ' || text.back() == '*') << tail;
}

TEST(SummaryExcerptTest, JoinedLines) {
    EXPECT_EQ(joinedSummaryLines("  a  \r\n\r\n b\tc \n"), "a b\tc");
    EXPECT_EQ(joinedSummaryLines(""), "");
    EXPECT_EQ(joinedSummaryLines("一行"), "一行");
}

}  // namespace
