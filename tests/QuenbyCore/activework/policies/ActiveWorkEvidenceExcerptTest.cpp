#include <gtest/gtest.h>

#include "PolicyFixtures.h"
#include "QuenbyCore/activework/ActiveWorkCitedSourcePolicy.h"
#include "QuenbyCore/activework/ActiveWorkEvidenceExcerpt.h"

using namespace quenby;
using namespace quenby::testing;
using Excerpt = ActiveWorkEvidenceExcerpt;

namespace {

std::string element(const MemoryResource& m, const std::string& text) {
    return "<memory id=\"" + m.id().string() + "\">" + text + "</memory>\n";
}

}  // namespace

TEST(CitedSources, VerifiedAndSuppliedMemoriesInFirstVerifiedOrder) {
    const std::string lineA = "支付接口的重试逻辑已经上线运行";
    const std::string lineB = "账单导出的格式问题已经确认修复";
    const MemoryResource a = memory("说明一", lineA);
    const MemoryResource b = memory("说明二", lineB);
    const MemoryResource notSent = memory("说明三", "这一段没有出现在发送的提示词里");
    const std::string prompt = element(a, lineA) + element(b, lineB);
    const std::vector<ActiveWorkCitedSourcePolicy::Reference> refs{
        {b.id().string(), "账单导出的格式问题"},  // fragment: not verified
        {a.id().string(), lineA},
        {notSent.id().string(), "这一段没有出现在发送的提示词里"},
        {b.id().string(), lineB},
        {a.id().string(), lineA},
    };
    EXPECT_EQ(ActiveWorkCitedSourcePolicy::verifiedIDs(refs, {a, b, notSent}, prompt, at(5000)),
              (std::vector<Uuid>{a.id(), b.id()}));
    EXPECT_TRUE(ActiveWorkCitedSourcePolicy::verifiedIDs(refs, {a, b, notSent}, std::nullopt, at(5000)).empty());
}

TEST(EvidenceExcerpt, SectionWholeWhenItFitsElseWholeLinesNearestTheTitles) {
    const std::string markdown =
        "# 标题\n前言不算\n## Recording Summary\n数据库迁移脚本已经准备好\n\n午饭后整理了桌面\n"
        "数据库迁移在预发环境执行完毕\n" + std::string(300, 'z') + "\n## Citations\n- /home/me/a.md";
    const MemoryResource m = memory("说明", markdown);
    const std::string section = "## Recording Summary\n数据库迁移脚本已经准备好\n\n午饭后整理了桌面\n"
                                "数据库迁移在预发环境执行完毕\n" + std::string(300, 'z');
    EXPECT_EQ(Excerpt::body(m, {"数据库迁移"}, 1000), section);

    // 100 characters are kept back for the note; each line costs its length plus one.
    EXPECT_EQ(Excerpt::body(m, {"数据库迁移"}, 130),
              "[Selected complete paragraphs; omitted text is not evidence of unfinished work.]\n"
              "数据库迁移脚本已经准备好\n数据库迁移在预发环境执行完毕");
    EXPECT_EQ(Excerpt::body(m, {}, 150),
              "[Selected complete paragraphs; omitted text is not evidence of unfinished work.]\n"
              "## Recording Summary\n数据库迁移脚本已经准备好\n午饭后整理了桌面");
    EXPECT_EQ(Excerpt::body(memory("说明", std::string(500, 'y')), {}, 50),
              "[Selected complete paragraphs; omitted text is not evidence of unfinished work.]\n");
    EXPECT_EQ(Excerpt::body(memory("说明", "## Citations\n- a\n## Recording summary\nbody"), {}, 1), "");
}

// Lines end at any line separator; the headings are found in any case, but
// not where a letter only lower-cases to one with a mark.
TEST(EvidenceExcerpt, LinesAtEverySeparatorAndHeadingsInAnyCase) {
    struct Case {
        std::string markdown;
        std::string section;
    } cases[] = {
        {"intro\r\n## RECORDING SUMMARY\u2028a\u0085b\vc\fd\u2029e\n## CITATIONS\nf",
         "## RECORDING SUMMARY\na\nb\nc\nd\ne"},
        {"x\r## Recording summary of the day\ny\n## Citations list\nz", "## Recording summary of the day\ny"},
        {"## Recording summary\nbad \xFF byte\n## C\u0130tations\nkept", "## Recording summary\nbad \uFFFD byte\n## C\u0130tations\nkept"},
        {"no heading\r\n\nat all", "no heading\n\n\nat all"},
    };
    for (const Case& c : cases) EXPECT_EQ(Excerpt::body(memory("说明", c.markdown), {}, 1000), c.section) << c.markdown;
}

TEST(EvidenceExcerpt, RelatedMemoriesPerTitle) {
    const MemoryResource first = memory("发票系统改版讨论", "");
    const MemoryResource unrelated = memory("午餐与散步", "");
    const MemoryResource second = memory("发票系统的改版进度", "");
    const MemoryResource third = memory("发票系统改版上线", "");
    const auto groups = Excerpt::related({first, unrelated, second, third}, {"发票系统改版", "发票", "无关的主题内容"});
    ASSERT_EQ(groups.size(), 3u);
    ASSERT_EQ(groups[0].size(), 2u);
    EXPECT_EQ(groups[0][0].id(), first.id());
    EXPECT_EQ(groups[0][1].id(), second.id());
    EXPECT_TRUE(groups[1].empty());  // two characters: too few bigrams
    EXPECT_TRUE(groups[2].empty());
    EXPECT_EQ(Excerpt::related({}, {"a", "b"}).size(), 2u);
}
