#include <gtest/gtest.h>

#include "AmbrelKit/radar/WorkRadarContentRows.h"
#include "AmbrelKit/radar/RadarFixtures.h"

using namespace ambrel;
using namespace ambrel::radar_testing;
using quenby::ActiveWorkItem;
using quenby::ActiveWorkListContent;
using Role = WorkRadarContentRole;

namespace {

// List content bound to the item as it is now.
ActiveWorkItem withContent(ActiveWorkItem i, std::string progress, std::optional<std::string> kind,
                           std::optional<std::string> focus) {
    ActiveWorkListContent c;
    c.progress = std::move(progress);
    c.focusKind = std::move(kind);
    c.focus = std::move(focus);
    c.sourceMilestone = i.currentMilestone;
    c.sourceBlocker = i.blocker;
    i.listContent = c;
    return i;
}

struct ContentCase {
    const char* name;
    ActiveWorkItem item;
    std::vector<WorkRadarContentRow> rows;
};

TEST(WorkRadarContentRowsTest, RowsFollowFreshStaleAndInvalidListContent) {
    auto blocked = item("b", "审阅", "等法务回复");
    blocked.blocker = "合同条款未定";
    auto stale = withContent(item("s", "报告"), "旧的进展", "remaining", "补图表");
    stale.currentMilestone = "新的里程碑";
    auto otherBlocker = withContent(blocked, "进展", "blocker", "合同条款未定");
    otherBlocker.blocker = "另一个卡点";
    auto whitespaceBlocker = item("w", "部署");
    whitespaceBlocker.blocker = " \n\t ";
    auto paddedBlocker = item("p", "部署");
    paddedBlocker.blocker = "\n 等待审批 \n";

    const std::vector<ContentCase> cases = {
        {"fresh with blocker focus", withContent(blocked, "整理合同", "blocker", "合同条款未定"),
         {{Role::progress, "整理合同"}, {Role::blocker, "合同条款未定"}}},
        {"fresh with remaining focus", withContent(item("r", "报告"), "初稿完成", "remaining", "补图表"),
         {{Role::progress, "初稿完成"}, {Role::remaining, "补图表"}}},
        {"fresh verification", withContent(item("v", "修复"), "补丁已提", "verification", "跑回归"),
         {{Role::progress, "补丁已提"}, {Role::verification, "跑回归"}}},
        {"fresh confirmation", withContent(item("c", "排期"), "草拟排期", "confirmation", "经理确认"),
         {{Role::progress, "草拟排期"}, {Role::confirmation, "经理确认"}}},
        {"fresh waiting", withContent(item("wa", "采购"), "已下单", "waiting", "供应商回复"),
         {{Role::progress, "已下单"}, {Role::waiting, "供应商回复"}}},
        {"fresh without focus", withContent(item("n", "报告"), "只有进展", std::nullopt, std::nullopt),
         {{Role::progress, "只有进展"}}},
        {"stale milestone", stale, {{Role::progress, "新的里程碑"}}},
        {"stale blocker", otherBlocker, {{Role::progress, "等法务回复"}, {Role::concern, "另一个卡点"}}},
        {"kind without focus is rejected", withContent(item("k", "报告", "当前里程碑"), "列表进展", "remaining", std::nullopt),
         {{Role::progress, "当前里程碑"}}},
        {"unknown kind is rejected", withContent(item("u", "报告", "当前里程碑"), "列表进展", "someday", "随便"),
         {{Role::progress, "当前里程碑"}}},
        {"no list content, blocker", blocked, {{Role::progress, "等法务回复"}, {Role::concern, "合同条款未定"}}},
        {"whitespace blocker", whitespaceBlocker, {{Role::progress, "写完第一版"}}},
        {"padded blocker is trimmed", paddedBlocker, {{Role::progress, "写完第一版"}, {Role::concern, "等待审批"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(workRadarContentRows(c.item), c.rows) << c.name;
    }
}

TEST(WorkRadarContentRowsTest, RoleLooksAndStatusSemantics) {
    EXPECT_STREQ(contentRoleLook(Role::blocker).title, "卡点");
    EXPECT_STREQ(contentRoleLook(Role::blocker).symbol, "exclamationmark.octagon");
    EXPECT_EQ(contentRoleLook(Role::blocker).tone, WorkRadarTone::risk);
    EXPECT_STREQ(contentRoleLook(Role::remaining).title, "待完成");
    EXPECT_EQ(contentRoleLook(Role::remaining).tone, WorkRadarTone::secondary);
    EXPECT_STREQ(contentRoleLook(Role::concern).symbol, "circle.dotted");

    using S = quenby::ActiveWorkItemStatus;
    for (auto s : {S::toResume, S::paused, S::shelved}) {
        EXPECT_EQ(WorkRadarVisualSemantics::statusColor(s), WorkRadarTone::waiting);
    }
    EXPECT_EQ(WorkRadarVisualSemantics::statusColor(S::waiting), WorkRadarTone::violet);
    EXPECT_STREQ(WorkRadarVisualSemantics::statusSymbol(S::shelved), "tray");
    EXPECT_STREQ(WorkRadarVisualSemantics::statusSymbol(S::paused), "arrow.up.right.circle");
}

TEST(WorkRadarContentRowsTest, ShelvedNoteAndDetails) {
    auto shelved = item("a", "旧项目");
    shelved.attention = attention(true, quenby::ActiveWorkAttentionOrigin::user, "等下季度");
    EXPECT_EQ(workRadarShelvedNote(shelved), "已搁置 · 等下季度");
    auto followed = shelved;
    followed.attention->isShelved = false;
    EXPECT_EQ(workRadarShelvedNote(followed), std::nullopt);
    EXPECT_EQ(workRadarShelvedNote(item("b", "无关注")), std::nullopt);

    // The detail keeps a blank blocker as stored, though no row shows it.
    auto blank = item("w", "部署");
    blank.blocker = "  \n";
    EXPECT_EQ(workRadarBlockerDetail(blank), "  \n");
    blank.blocker = "";
    EXPECT_EQ(workRadarBlockerDetail(blank), std::nullopt);

    EXPECT_EQ(detailToggleTitle(false), "展开详情");
    EXPECT_EQ(detailToggleTitle(true), "收起详情");
    EXPECT_EQ(detailToggleAccessibleName(false, "周报"), "展开周报的详情");
    EXPECT_EQ(detailToggleAccessibleName(true, "周报"), "收起周报的详情");
    EXPECT_EQ(detailToggleIdentifier(item("weekly-report", "周报")), "work-radar-detail-weekly-report");
}

}  // namespace
