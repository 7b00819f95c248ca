#include <gtest/gtest.h>

#include "PolicyFixtures.h"
#include "QuenbyCore/activework/ActiveWorkStateEvidencePolicy.h"

using namespace quenby;
using namespace quenby::testing;
using Kind = ActiveWorkStateEvidence::Kind;
using Policy = ActiveWorkStateEvidencePolicy;

namespace {

const std::string kLine = "部署脚本已修复并在测试环境验证通过";

MemoryResource sample() {
    return memory("今天整理了发布流程的说明文档",
                  "# 发布记录\n- " + kLine + "\n比较 a<b 与 c&d 的结果是一致的\n- /Users/me/notes/部署脚本已修复并在测试环境验证通过\n"
                  "- /home/me/notes/release.md\n\n  缩进的一行也算段落  ");
}

std::optional<ActiveWorkStateEvidence> claim(Kind kind, const std::string& paragraph,
                                             std::optional<ActiveWorkAnswerScope> scope = std::nullopt,
                                             std::optional<ActiveWorkGoalCompletion> goal = std::nullopt) {
    return Policy::verify(kind, paragraph, memory("说明", paragraph), scope, goal);
}

}  // namespace

TEST(StateEvidenceParagraphs, DescriptionFirstThenBodyLinesWithoutHeadingsOrPathLines) {
    EXPECT_EQ(Policy::paragraphs(sample()),
              (std::vector<std::string>{"今天整理了发布流程的说明文档", "- " + kLine, "比较 a<b 与 c&d 的结果是一致的",
                                        "  缩进的一行也算段落"}));
}

TEST(StateEvidenceParagraphs, SourceParagraphMatchesOnlyWholeParagraphs) {
    struct Case {
        std::string quote;
        std::optional<std::string> paragraph;
    };
    const std::vector<Case> cases{
        {kLine, "- " + kLine},
        {"- " + kLine, "- " + kLine},
        {"* 部署脚本 已修复\n并在测试环境  验证通过 ", "- " + kLine},
        {"部署脚本已修复", std::nullopt},  // half a line
        {"比较 a&lt;b 与 c&amp;d 的结果是一致的", "比较 a<b 与 c&d 的结果是一致的"},
        {"今天整理了发布流程的说明文档", "今天整理了发布流程的说明文档"},
        {"# 发布记录", std::nullopt},
        {"发布记录", std::nullopt},
        {"/home/me/notes/release.md", std::nullopt},
        {"缩进的一行也算段落", "  缩进的一行也算段落"},
        {"今天整理了发布流程的说明文档 " + kLine, std::nullopt},  // two paragraphs joined
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Policy::sourceParagraph(c.quote, sample()), c.paragraph) << c.quote;
    }
}

TEST(StateEvidenceVerify, CompletionWordingTable) {
    struct Case {
        std::string paragraph;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"接口迁移已完成，线上运行正常", true},
        {"接口迁移已完成，但尚待上线验证", false},
        {"接口迁移已完成，此前误判为未完成的提醒已清除", true},
        {"接口迁移已完成，此前误判为“未完成身份提醒", true},
        {"接口迁移已完成，但回归还未完成", false},
        {"The migration: Tests   Passed on CI", true},
        {"The migration: TESTSPASSED on CI", true},
        {"The migration is pending review", false},
        {"回看接口迁移已完成的旧记录", false},
        {"今天只是整理了接口迁移的资料", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(claim(Kind::completed, c.paragraph).has_value(), c.accepted) << c.paragraph;
    }
}

TEST(StateEvidenceVerify, NormalizedLengthBounds) {
    // "已完成" plus letters; white space does not count.
    for (const auto& [length, accepted] : std::vector<std::pair<size_t, bool>>{
             {11, false}, {12, true}, {2000, true}, {2001, false}}) {
        const std::string paragraph = "已完成 " + std::string(length - 3, 'a');
        EXPECT_EQ(claim(Kind::completed, paragraph).has_value(), accepted) << length;
    }
}

TEST(StateEvidenceVerify, AnswerScopeAndGoalCompletionCarryAClaimWithoutCompletionWords) {
    const ActiveWorkAnswerScope scope{Uuid::random(), "用户请求调研接口超时的原因", "查明超时原因", "已给出结论"};
    const ActiveWorkGoalCompletion goal{"rev", {0}, {}, "交付了报告", {}};
    EXPECT_FALSE(claim(Kind::completed, "已经查明接口超时的根本原因").has_value());
    const auto answered = claim(Kind::completed, "已经查明接口超时的根本原因", scope);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->answerScope, scope);
    const auto byGoal = claim(Kind::completed, "今天只是整理了接口迁移的资料", std::nullopt, goal);
    ASSERT_TRUE(byGoal);
    EXPECT_EQ(byGoal->goalCompletion, goal);
    EXPECT_FALSE(claim(Kind::completed, "回看了接口迁移的整理资料", scope, goal).has_value());
}

TEST(StateEvidenceVerify, AcceptedClaimHoldsTheMemoryParagraphAndWindow) {
    const MemoryResource m = sample();
    const auto e = Policy::verify(Kind::completed, kLine, m, std::nullopt, std::nullopt);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->quote, "- " + kLine);
    EXPECT_EQ(e->memoryID, m.id());
    EXPECT_EQ(e->windowStartedAt, at(1000));
    EXPECT_EQ(e->windowEndedAt, at(1600));
}

TEST(StateEvidenceVerify, ReopeningNeedsReopeningWordsAndCarriesNoCompletionData) {
    const ActiveWorkAnswerScope scope{Uuid::random(), "q", "查明原因", "已给出"};
    const auto reopened =
        claim(Kind::reopened, "接口超时问题再次出现，需要重新排查", scope, ActiveWorkGoalCompletion{});
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->kind, Kind::reopened);
    EXPECT_FALSE(reopened->answerScope);
    EXPECT_FALSE(reopened->goalCompletion);
    EXPECT_FALSE(claim(Kind::reopened, "接口迁移已完成，线上运行正常").has_value());
    EXPECT_TRUE(claim(Kind::reopened, "Login bug: a REGRESSION after deploy").has_value());
}

TEST(StateEvidenceAnswerScope, RequestChecksTable) {
    const std::string request = "背景说明。用户请求调研接口为什么会超时。";
    const MemoryResource requestMemory = memory("说明", request, 1000, 1600);
    struct Case {
        std::string name;
        MemoryResource requestMemory;
        std::string quote;
        std::string requested;
        std::string answered;
        int64_t outcomeEnd;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"valid", requestMemory, request, "查明超时原因", "已给出结论", 1600, true},
        {"outcome ended earlier", requestMemory, request, "查明超时原因", "已给出结论", 1599, false},
        {"requested 3", requestMemory, request, "查明原", "已给出结论", 2000, false},
        {"requested 400", requestMemory, request, std::string(400, 'r'), "已给出结论", 2000, true},
        {"requested 401", requestMemory, request, std::string(401, 'r'), "已给出结论", 2000, false},
        {"answered 801", requestMemory, request, "查明超时原因", std::string(801, 'a'), 2000, false},
        {"empty request window", memory("说明", request, 1600, 1600), request, "查明超时原因", "已给出结论", 2000, false},
        {"fragment", requestMemory, "用户请求调研接口为什么会超时", "查明超时原因", "已给出结论", 2000, false},
        {"no actor in one sentence", memory("说明", "用户说明了背景。请求调研接口为什么会超时。"),
         "用户说明了背景。请求调研接口为什么会超时。", "查明超时原因", "已给出结论", 2000, false},
    };
    for (const Case& c : cases) {
        const MemoryResource outcome = memory("结论", "结论", 1000, c.outcomeEnd);
        const auto scope = Policy::verifyAnswerScope(c.requestMemory, c.quote, c.requested, c.answered, outcome);
        EXPECT_EQ(scope.has_value(), c.accepted) << c.name;
        if (scope) {
            EXPECT_EQ(scope->requestQuote, request);
        }
    }
}

TEST(StateEvidenceReopening, PermitTable) {
    const Uuid memoryID = Uuid::random();
    ActiveWorkItem i = item("release");
    const ActiveWorkItemDisposition done = disposition(i, ActiveWorkItemDispositionKind::completed, 12 * 3600, 11 * 3600);
    const int64_t noon = 12 * 3600;
    struct Case {
        std::string name;
        std::optional<ActiveWorkStateEvidence> state;
        std::vector<ActiveWorkEvidence> evidence;
        bool permitted;
    };
    const std::vector<Case> cases{
        {"matching", stateEvidence(Kind::reopened, memoryID, noon, noon + 600), {cites(memoryID, noon, noon + 600)}, true},
        {"none", std::nullopt, {cites(memoryID, noon, noon + 600)}, false},
        {"completed kind", stateEvidence(Kind::completed, memoryID, noon, noon + 600), {cites(memoryID, noon, noon + 600)}, false},
        {"starts before decision", stateEvidence(Kind::reopened, memoryID, noon - 60, noon + 600),
         {cites(memoryID, noon - 60, noon + 600)}, false},
        {"empty window", stateEvidence(Kind::reopened, memoryID, noon, noon), {cites(memoryID, noon, noon)}, false},
        {"memory not cited", stateEvidence(Kind::reopened, memoryID, noon, noon + 600), {cites(Uuid::random(), noon, noon + 600)}, false},
        {"window differs", stateEvidence(Kind::reopened, memoryID, noon, noon + 600), {cites(memoryID, noon, noon + 601)}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Policy::permitsReopening(c.state, done, c.evidence), c.permitted) << c.name;
    }
    // The later of decision time and cutoff is the horizon.
    const ActiveWorkItemDisposition lateCutoff = disposition(i, ActiveWorkItemDispositionKind::completed, noon - 3600, noon);
    EXPECT_FALSE(Policy::permitsReopening(stateEvidence(Kind::reopened, memoryID, noon - 1, noon + 600), lateCutoff,
                                          {cites(memoryID, noon - 1, noon + 600)}));
}
