#include <gtest/gtest.h>

#include "AmbrelKit/radar/RadarFixtures.h"
#include "AmbrelKit/radar/WorkRadarArchives.h"
#include "AmbrelKit/radar/WorkRadarPresentation.h"

using namespace ambrel;
using namespace ambrel::radar_testing;
using quenby::ActiveWorkItem;

namespace {

const QTimeZone kShanghai("Asia/Shanghai");
const QLocale kChinese(QLocale::Chinese, QLocale::China);

AmbrelPanelState::ArchivedCompletedItem completed(const std::string& key, quenby::Timestamp at) {
    AmbrelPanelState::ArchivedCompletedItem entry;
    entry.disposition.stableKey = key;
    entry.disposition.title = "完成的 " + key;
    entry.disposition.createdAt = at;
    return entry;
}

TEST(WorkRadarPresentationTest, SectionPresence) {
    const auto a = item("a", "周报");
    auto shelved = item("s", "旧项目");
    shelved.attention = attention(true, quenby::ActiveWorkAttentionOrigin::automatic, "久未推进");
    auto proposing = item("p", "重复");
    proposing.organizationProposal = quenby::ActiveWorkOrganizationProposal{};

    struct Case {
        const char* name;
        WorkRadarInput input;
        WorkRadarSections expected;
    };
    auto base = [] { return WorkRadarInput{}; };
    std::vector<Case> cases;
    {
        auto in = base();
        cases.push_back({"nothing", in, {}});
    }
    {
        // Proposals and receipts alone do not make a list.
        auto in = base();
        in.state.allOrganizationItems = {proposing, shelved};
        cases.push_back({"only organisation", in, {}});
    }
    {
        auto in = base();
        in.state.completedItems = {completed("c", kNow)};
        cases.push_back({"only completed", in, {.showsList = true, .showsCompletedArchive = true, .showsNoActiveWork = true}});
    }
    {
        auto in = base();
        in.shelvedItems = {shelved};
        in.state.allOrganizationItems = {shelved};
        cases.push_back({"only shelved", in,
                         {.showsList = true, .showsNoActiveWork = true, .showsShelvedArchive = true, .showsReceipts = true}});
    }
    {
        auto in = base();
        in.radarItems = {a, proposing};
        in.state.allOrganizationItems = {a, proposing};
        in.state.organizationMessage = "已整理 1 件事项";
        in.state.canUndoOrganization = true;
        cases.push_back({"rows, review, message with undo", in,
                         {.showsList = true, .showsReview = true, .showsOrganizationMessage = true,
                          .showsOrganizationUndo = true}});
    }
    {
        auto in = base();
        in.state.organizationMessage = "已撤销整理";
        cases.push_back({"message without undo", in, {.showsOrganizationMessage = true}});
    }
    for (const auto& c : cases) {
        EXPECT_EQ(WorkRadarPresentation::sections(c.input), c.expected) << c.name;
    }
}

TEST(WorkRadarPresentationTest, HeaderSubtitleAndBadge) {
    WorkRadarInput in;
    in.state.statusMessage = "正在读取本地工作记忆";
    in.state.workItems = {item("a", "一"), item("b", "二"), item("c", "三")};
    in.radarItems = in.state.workItems;
    in.radarItems.push_back(item("held", "被保留的搁置项"));
    auto header = WorkRadarPresentation::header(in, kShanghai, kChinese);
    EXPECT_EQ(header.subtitle, "正在读取本地工作记忆");
    EXPECT_EQ(header.badge, "3 件");  // the followed items, not the rows

    quenby::ActiveWorkSnapshot snapshot;
    snapshot.generatedAt = kNow;
    in.state.snapshot = snapshot;
    EXPECT_EQ(WorkRadarPresentation::header(in, kShanghai, kChinese).subtitle, "14:05 更新");
    in.state.isRefreshing = true;
    header = WorkRadarPresentation::header(in, kShanghai, kChinese);
    EXPECT_EQ(header.subtitle, "正在根据新记忆更新");
    EXPECT_TRUE(header.isRefreshing);
}

TEST(WorkRadarPresentationTest, EmptyView) {
    WorkRadarInput in;
    EXPECT_EQ(WorkRadarPresentation::emptyState(in),
              (WorkRadarEmptyState{"暂时还没有当前关注的事项", "继续正常工作，Ambrel会逐步整理并展示你当前关注的事项。", false}));
    in.state.isRefreshing = true;
    in.state.inferenceError = "智能体没有响应";
    EXPECT_EQ(WorkRadarPresentation::emptyState(in), (WorkRadarEmptyState{"正在整理最近的工作", "智能体没有响应", true}));
}

TEST(WorkRadarPresentationTest, FooterUndoHintAndErrorStates) {
    using K = WorkRadarFooterState::Kind;
    WorkRadarInput in;
    EXPECT_EQ(WorkRadarPresentation::footer(in),
              (WorkRadarFooterState{K::hint, "hand.draw", "点状态修正 · 圆圈或右滑完成 · × 不重要", false}));

    in.state.inferenceError = "刷新失败";
    EXPECT_EQ(WorkRadarPresentation::footer(in),
              (WorkRadarFooterState{K::hint, "exclamationmark.triangle", "刷新失败", true}));

    AmbrelPanelState::PendingItemAction pending;
    pending.disposition.kind = quenby::ActiveWorkItemDispositionKind::completed;
    in.state.pendingItemAction = pending;
    // Undo in the risk colour while an error stands.
    EXPECT_EQ(WorkRadarPresentation::footer(in), (WorkRadarFooterState{K::undo, "checkmark", "已标记完成", true}));
    in.state.inferenceError.reset();
    in.state.pendingItemAction->disposition.kind = quenby::ActiveWorkItemDispositionKind::notAnItem;
    EXPECT_EQ(WorkRadarPresentation::footer(in), (WorkRadarFooterState{K::undo, "xmark", "已设为不重要", false}));

    EXPECT_TRUE(WorkRadarPresentation::collapsePromotesQueuedRecommendation(AmbrelPanelState::Surface::workRadar));
    EXPECT_FALSE(WorkRadarPresentation::collapsePromotesQueuedRecommendation(AmbrelPanelState::Surface::suggestion));
    EXPECT_FALSE(WorkRadarPresentation::collapsePromotesQueuedRecommendation(AmbrelPanelState::Surface::returnBriefing));
}

TEST(WorkRadarPresentationTest, ArchiveTexts) {
    // 14:05 today, 09:30 yesterday, on a fixed clock in Shanghai.
    EXPECT_EQ(WorkRadarArchives::completedAtLabel(kNow, kNow.addingSeconds(3'600), kShanghai, kChinese),
              "今天 14:05 完成");
    const auto yesterday = kNow.addingSeconds(-86'400 + -4 * 3'600 - 35 * 60);
    const auto label = WorkRadarArchives::completedAtLabel(yesterday, kNow, kShanghai, kChinese);
    EXPECT_EQ(label.rfind("今天", 0), std::string::npos) << label;
    EXPECT_NE(label.find("13"), std::string::npos) << label;
    EXPECT_NE(label.find("09:30 完成"), std::string::npos) << label;
    // The abbreviated date, not the short numeric one.
    EXPECT_EQ(label, "2026年12月13日 09:30 完成");
    EXPECT_EQ(WorkRadarArchives::abbreviatedDate(QDate(2026, 12, 13), QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Dec 13, 2026"));
    // Just after local midnight is another day than just before it.
    const auto midnight = QDateTime(QDate(2026, 12, 14), QTime(0, 0), kShanghai).toSecsSinceEpoch();
    EXPECT_EQ(WorkRadarArchives::completedAtLabel(quenby::Timestamp::fromWholeUnixSeconds(midnight - 60),
                                                  quenby::Timestamp::fromWholeUnixSeconds(midnight + 60), kShanghai,
                                                  kChinese)
                  .rfind("今天", 0),
              std::string::npos);

    EXPECT_EQ(WorkRadarArchives::completedBarAccessibleName(5, false), "展开已完成事项，共 5 件");
    EXPECT_EQ(WorkRadarArchives::completedBarAccessibleName(5, true), "折叠已完成事项");
    EXPECT_EQ(WorkRadarArchives::shelvedTitle(2), "已搁置（2）");
    EXPECT_EQ(WorkRadarArchives::restoreAccessibleName("周报"), "恢复 周报 到当前关注");
}

TEST(WorkRadarPresentationTest, GroupedStepsIncludeCompletedOnes) {
    auto lead = item("lead", "发布");
    auto step = item("step", "写说明");
    step.grouping = quenby::ActiveWorkGrouping{.parentKey = "lead", .kind = quenby::ActiveWorkGroupingKind::step,
                                               .reason = "属于发布", .decidedAt = kNow};
    auto done = item("done", "改图标");
    done.grouping = step.grouping;
    WorkRadarInput in;
    in.state.allOrganizationItems = {lead, step};
    in.presentation.completedItemSnapshotsByStableKey["done"] = done;
    in.presentation.itemDispositionsByStableKey["done"] =
        quenby::ActiveWorkItemDisposition{.stableKey = "done", .kind = quenby::ActiveWorkItemDispositionKind::completed};

    const auto steps = in.groupedItems(lead);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].stableKey, "step");
    EXPECT_EQ(steps[1].stableKey, "done");
    EXPECT_FALSE(in.isCompletedStep(steps[0]));
    EXPECT_TRUE(in.isCompletedStep(steps[1]));
    EXPECT_TRUE(in.groupedItems(step).empty());

    // A completed snapshot whose decision is no longer "completed" is no step.
    for (const auto kind : {std::optional(quenby::ActiveWorkItemDispositionKind::notAnItem),
                            std::optional<quenby::ActiveWorkItemDispositionKind>()}) {
        WorkRadarInput other = in;
        if (kind) {
            other.presentation.itemDispositionsByStableKey["done"].kind = *kind;
        } else {
            other.presentation.itemDispositionsByStableKey.erase("done");
        }
        const auto listed = other.groupedItems(lead);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].stableKey, "step");
    }
}

}  // namespace
