#include <gtest/gtest.h>

#include "AmbrelKit/radar/RadarFixtures.h"
#include "AmbrelKit/radar/WorkItemRowPresentation.h"
#include "AmbrelKit/radar/WorkStatusPickerRows.h"

using namespace ambrel;
using namespace ambrel::radar_testing;
using quenby::ActiveWorkItemStatus;
using Kind = quenby::ActiveWorkOrganizationAction::Kind;

namespace {

TEST(WorkItemRowPresentationTest, SwipeThresholds) {
    struct Case {
        double dx, dy;
        bool completes;
    };
    const Case cases[] = {
        {91.9, 0, false}, {92, 0, true},   {92, 73, true},  {92, 74, false},  // 74 x 1.25 = 92.5
        {92, -73, true},  {200, 0, true},  {80, 0, false},  {-120, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkItemSwipe::completes(c.dx, c.dy), c.completes) << c.dx << "," << c.dy;
    }
    // The card follows a rightward drag up to 132 and freezes when it turns steep or left.
    EXPECT_EQ(WorkItemSwipe::offset(50, 10, 0), 50);
    EXPECT_EQ(WorkItemSwipe::offset(200, 0, 50), 132);
    EXPECT_EQ(WorkItemSwipe::offset(60, 60, 50), 50);
    EXPECT_EQ(WorkItemSwipe::offset(-30, 0, 40), 40);
    EXPECT_EQ(WorkItemSwipe::offset(20, 16, 0), 0);  // steep from the start: never moves
    EXPECT_EQ(WorkItemSwipe::trackOpacity(0), 0);
    EXPECT_EQ(WorkItemSwipe::trackOpacity(46), 0.5);
    EXPECT_EQ(WorkItemSwipe::trackOpacity(132), 1);
}

TEST(WorkItemRowPresentationTest, RelativeActivityLabels) {
    const std::pair<double, const char*> cases[] = {
        {59, "刚刚"},          {60, "1 分钟前"},       {300, "5 分钟前"},  {3'599, "59 分钟前"},
        {3'600, "1 小时前"},   {86'399, "23 小时前"},  {86'400, "1 天前"}, {3 * 86'400 + 5, "3 天前"},
        {-3'600, "刚刚"},  // stamped in the future
    };
    for (const auto& [ago, label] : cases) {
        EXPECT_EQ(relativeActivityLabel(kNow.addingSeconds(-ago), kNow), label) << ago;
    }
}

TEST(WorkItemRowPresentationTest, StatusChipsShowCanonicalOrShelved) {
    struct Case {
        ActiveWorkItemStatus status;
        bool shelved;
        const char* title;
        const char* symbol;
        WorkRadarTone tone;
    };
    const Case cases[] = {
        {ActiveWorkItemStatus::progressing, false, "推进中", "arrow.up.right.circle", WorkRadarTone::accent},
        {ActiveWorkItemStatus::paused, false, "推进中", "arrow.up.right.circle", WorkRadarTone::accent},
        {ActiveWorkItemStatus::toResume, false, "推进中", "arrow.up.right.circle", WorkRadarTone::accent},
        {ActiveWorkItemStatus::waiting, false, "等待外部", "hourglass", WorkRadarTone::violet},
        {ActiveWorkItemStatus::atRisk, false, "有风险", "exclamationmark.triangle.fill", WorkRadarTone::risk},
        {ActiveWorkItemStatus::shelved, false, "已搁置", "tray", WorkRadarTone::waiting},
        {ActiveWorkItemStatus::atRisk, true, "已搁置", "tray", WorkRadarTone::waiting},
    };
    for (const auto& c : cases) {
        auto i = item("k", "事项");
        i.status = c.status;
        if (c.shelved) i.attention = attention(true, quenby::ActiveWorkAttentionOrigin::automatic, "久未推进");
        const auto chip = workItemStatusChip(i);
        EXPECT_STREQ(chip.look.title, c.title) << static_cast<int>(c.status);
        EXPECT_STREQ(chip.look.symbol, c.symbol);
        EXPECT_EQ(chip.look.tone, c.tone);
        EXPECT_EQ(chip.accessibleName, std::string("当前状态：") + c.title + "，点击修改");
    }
}

TEST(WorkItemRowPresentationTest, PickerMarksTheDisplayedStatusAndOffersRestoreAfterACorrection) {
    auto paused = item("p", "暂停的事");
    paused.status = ActiveWorkItemStatus::paused;
    auto rows = workStatusPickerRows(workItemStatusChip(paused).displayed, false);
    ASSERT_EQ(rows.entries.size(), 4u);
    const ActiveWorkItemStatus order[] = {ActiveWorkItemStatus::progressing, ActiveWorkItemStatus::waiting,
                                          ActiveWorkItemStatus::shelved, ActiveWorkItemStatus::atRisk};
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(rows.entries[n].status, order[n]);
        EXPECT_EQ(rows.entries[n].isSelected, n == 0) << n;
    }
    EXPECT_FALSE(rows.showsRestore);

    auto shelved = item("s", "搁置的事");
    shelved.attention = attention(true, quenby::ActiveWorkAttentionOrigin::user, "以后再说");
    rows = workStatusPickerRows(workItemStatusChip(shelved).displayed, true);
    EXPECT_TRUE(rows.entries[2].isSelected);
    EXPECT_STREQ(rows.entries[2].look.title, "已搁置");
    EXPECT_EQ(rows.entries[2].look.tone, WorkRadarTone::waiting);
    EXPECT_TRUE(rows.showsRestore);
}

TEST(WorkItemRowPresentationTest, ContextMenuOffersShelveOrResumeAndEscapedGroupTargets) {
    const auto a = item("a", "R&D 周报");
    const auto b = item("b", "Q&A && 复盘");
    const auto c = item("c", "发布");
    auto menu = workItemContextMenu(a, {a, b, c});
    EXPECT_EQ(menu.shelveTitle, "搁置");
    EXPECT_TRUE(menu.shelves);
    EXPECT_EQ(menu.groupMenuTitle, "归入另一件事");
    ASSERT_EQ(menu.groupTargets.size(), 2u);
    EXPECT_EQ(menu.groupTargets[0].title, "Q&&A &&&& 复盘");
    EXPECT_EQ(menu.groupTargets[0].item, b);
    EXPECT_EQ(menu.groupTargets[1].item, c);

    auto shelved = a;
    shelved.attention = attention(true, quenby::ActiveWorkAttentionOrigin::user, "以后");
    menu = workItemContextMenu(shelved, {a});
    EXPECT_EQ(menu.shelveTitle, "恢复跟进");
    EXPECT_FALSE(menu.shelves);
    EXPECT_TRUE(menu.groupTargets.empty());  // the only item in the radar
}

TEST(WorkItemRowPresentationTest, StepsTitleAndSeparateAction) {
    EXPECT_EQ(workItemStepsTitle(3), "已归入的步骤与事项（3）");
    const auto action = separateStepAction(item("step-1", "画图"));
    EXPECT_EQ(action, quenby::ActiveWorkOrganizationAction("step-1", Kind::separate, std::nullopt,
                                                           quenby::ActiveWorkGroupingKind::step, "你已将这件事单独跟进",
                                                           std::nullopt, std::nullopt, std::nullopt));
}

}  // namespace

TEST(WorkItemRowMotion, TheLeavingLabelGoesAtOnceAndItsReplacementFollows) {
    struct Case {
        WorkItemRowMotion motion;
        WorkItemRowMotion expected;
    };
    const Case cases[] = {
        {WorkItemRowMotion::label(true, true), {0.06, 0.08, true}},
        {WorkItemRowMotion::label(false, true), {0.06, 0, true}},
        {WorkItemRowMotion::capsule(true), {0.16, 0, false}},
        // Reduced motion or a scrolling list: nothing moves.
        {WorkItemRowMotion::label(true, false), {}},
        {WorkItemRowMotion::label(false, false), {}},
        {WorkItemRowMotion::capsule(false), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.motion, c.expected) << c.expected.duration << " " << c.expected.delay;
}
