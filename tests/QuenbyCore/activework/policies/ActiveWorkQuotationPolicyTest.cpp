#include <gtest/gtest.h>

#include "PolicyFixtures.h"
#include "QuenbyCore/activework/ActiveWorkQuotationPolicy.h"
#include "QuenbyCore/foundation/UnicodeText.h"

using namespace quenby;
using namespace quenby::testing;
using Policy = ActiveWorkQuotationPolicy;

namespace {

const std::string kLine = "- 用户决定暂停旧版导出功能，先处理 <登录> & 权限问题";

}  // namespace

TEST(QuotationVerify, QuotationTable) {
    const std::string eleven = "十一个字符的一整行文本";
    const std::string long2001(2001, 'x');
    const MemoryResource m = memory("旧版导出功能的讨论与决定记录", kLine + "\n" + eleven + "\n" + long2001 + "\n第二段：登录问题已经修复完毕", 1000, 1600);
    ASSERT_EQ(text::characterCount(eleven), 11u);
    const std::vector<MemoryResource> memories{m};
    struct Case {
        std::string name;
        std::string quote;
        bool verified;
    };
    const std::vector<Case> cases{
        {"whole line", "用户决定暂停旧版导出功能，先处理 <登录> & 权限问题", true},
        {"spacing and bullet", "* 用户决定暂停旧版导出功能，\n先处理<登录>&权限问题  ", true},
        {"entities", "用户决定暂停旧版导出功能，先处理 &lt;登录&gt; &amp; 权限问题", true},
        {"fragment", "用户决定暂停旧版导出功能", false},
        {"two paragraphs joined", "用户决定暂停旧版导出功能，先处理 <登录> & 权限问题 第二段：登录问题已经修复完毕", false},
        {"11 characters", eleven, false},
        {"2001 characters", long2001, false},
        {"description", "旧版导出功能的讨论与决定记录", true},
    };
    for (const Case& c : cases) {
        const auto proof = Policy::verify(m.id().string(), c.quote, memories, at(1600));
        EXPECT_EQ(proof.has_value(), c.verified) << c.name;
    }
    const auto proof = Policy::verify(m.id().string(), "用户决定暂停旧版导出功能，先处理 &lt;登录&gt; &amp; 权限问题", memories, at(2000));
    ASSERT_TRUE(proof);
    EXPECT_EQ(*proof, (ActiveWorkDecisionProof{m.id(), kLine, at(1000), at(1600)}));
}

TEST(QuotationVerify, MemoryIdentifierAndWindowChecks) {
    const MemoryResource m = memory("说明", kLine, 1000, 1600);
    const std::vector<MemoryResource> memories{m};
    const std::string quote = kLine;
    EXPECT_TRUE(Policy::verify(text::lowercased(m.id().string()), quote, memories, at(1600)));
    EXPECT_FALSE(Policy::verify(m.id().string(), quote, memories, at(1599)));  // window ends after now
    EXPECT_FALSE(Policy::verify(std::nullopt, quote, memories, at(2000)));
    EXPECT_FALSE(Policy::verify("not-a-uuid", quote, memories, at(2000)));
    EXPECT_FALSE(Policy::verify(Uuid::random().string(), quote, memories, at(2000)));
    EXPECT_FALSE(Policy::verify(m.id().string(), std::nullopt, memories, at(2000)));
    const MemoryResource empty = memory("说明", kLine, 1600, 1600);
    EXPECT_FALSE(Policy::verify(empty.id().string(), quote, {empty}, at(2000)));
    // The first memory of an identifier decides.
    const MemoryResource other = memory("说明", "另一条完全不同的记录内容行", 1000, 1600, m.id());
    EXPECT_FALSE(Policy::verify(m.id().string(), quote, {other, m}, at(2000)));
}

TEST(QuotationSupplied, PromptScopeTable) {
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    const Uuid unclosed = Uuid::random();
    const std::string prompt = "<memory id=\"" + a.string() + "\" granularity=\"10m\">\n第一条 &lt;a&gt; &amp; b\n</memory>\n"
                               "<MEMORY ID=\"" + text::lowercased(b.string()) + "\">只在 B 里的段落</Memory>\n"
                               "<memory id=\"" + unclosed.string() + "\">没有结尾的段落";
    struct Case {
        std::string name;
        std::string quote;
        std::optional<Uuid> memoryID;
        bool supplied;
    };
    const std::vector<Case> cases{
        {"own element, decoded both sides", "第一条 <a> & b", a, true},
        {"entities in the quote", "第一条&lt;a&gt;&amp;b", a, true},
        {"white space ignored", "第 一 条\n<a>&b", a, true},
        {"in another memory's element", "只在 B 里的段落", a, false},
        {"case-insensitive element match", "只在B里的段落", b, true},
        {"whole prompt without identifier", "只在 B 里的段落", std::nullopt, true},
        {"unknown memory", "第一条", Uuid::random(), false},
        {"case-sensitive content", "第一条 <A>", a, false},
        {"element without its closing tag", "没有结尾的段落", unclosed, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Policy::wasSupplied(c.quote, prompt, c.memoryID), c.supplied) << c.name;
    }
    EXPECT_FALSE(Policy::wasSupplied("第一条", std::nullopt, std::nullopt));
}
