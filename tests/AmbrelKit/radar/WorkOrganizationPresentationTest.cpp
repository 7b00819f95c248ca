#include <gtest/gtest.h>

#include "AmbrelKit/radar/RadarFixtures.h"
#include "AmbrelKit/radar/WorkOrganizationPresentation.h"

using namespace ambrel;
using namespace ambrel::radar_testing;
using quenby::ActiveWorkItem;
using quenby::ActiveWorkOrganizationAction;
using Kind = ActiveWorkOrganizationAction::Kind;
using Grouping = quenby::ActiveWorkGroupingKind;
using Origin = quenby::ActiveWorkAttentionOrigin;
using Proposal = quenby::ActiveWorkOrganizationProposal;

namespace {

ActiveWorkItem proposing(ActiveWorkItem i, Proposal::Action action, std::optional<std::string> target = std::nullopt) {
    Proposal p;
    p.action = action;
    p.targetKey = std::move(target);
    p.reason = "同一个交付";
    p.resumeWhen = action == Proposal::Action::shelve ? std::optional<std::string>("下周一") : std::nullopt;
    p.proof = proof("我们先把这个放一放");
    i.organizationProposal = p;
    return i;
}

quenby::ActiveWorkGrouping grouping(std::string parent, bool user, quenby::Timestamp at) {
    quenby::ActiveWorkGrouping g;
    g.parentKey = std::move(parent);
    g.kind = Grouping::step;
    g.reason = "属于发布";
    g.decidedAt = at;
    g.isUserDecision = user;
    return g;
}

TEST(WorkOrganizationPresentationTest, AdoptAndKeepActionTable) {
    const auto dup = proposing(item("dup", "重复项"), Proposal::Action::duplicate, "lead");
    const auto step = proposing(item("step", "一步"), Proposal::Action::step, "lead");
    const auto shelve = proposing(item("shelve", "要搁置"), Proposal::Action::shelve);
    auto resumeShelved = proposing(item("resume", "要恢复"), Proposal::Action::resume);
    resumeShelved.attention = attention(true, Origin::user, "等预算");
    resumeShelved.attention->resumeWhen = "预算批下来";
    const auto plain = item("plain", "无提议");
    const auto& pp = *dup.organizationProposal;

    const auto adopted = WorkOrganizationPresentation::reviewActions({dup, plain, step, shelve, resumeShelved}, true);
    const std::vector<ActiveWorkOrganizationAction> adoptExpected = {
        {"dup", Kind::group, "lead", Grouping::duplicate, pp.reason, std::nullopt, pp.proof, std::nullopt},
        {"step", Kind::group, "lead", Grouping::step, pp.reason, std::nullopt, step.organizationProposal->proof,
         std::nullopt},
        {"shelve", Kind::shelve, std::nullopt, Grouping::step, pp.reason, "下周一", shelve.organizationProposal->proof,
         std::nullopt},
        {"resume", Kind::follow, std::nullopt, Grouping::step, pp.reason, std::nullopt,
         resumeShelved.organizationProposal->proof, std::nullopt},
    };
    EXPECT_EQ(adopted, adoptExpected);

    const auto kept = WorkOrganizationPresentation::reviewActions({dup, step, shelve, resumeShelved}, false);
    const std::vector<ActiveWorkOrganizationAction> keepExpected = {
        {"dup", Kind::separate, "lead", Grouping::duplicate, "你选择保留为独立事项", std::nullopt, std::nullopt,
         std::nullopt},
        {"step", Kind::separate, "lead", Grouping::step, "你选择保留为独立事项", std::nullopt, std::nullopt,
         std::nullopt},
        // No attention: keeping means following.
        {"shelve", Kind::follow, std::nullopt, Grouping::step, "你选择保留当前关注状态", std::nullopt, std::nullopt,
         std::nullopt},
        // Shelved: stays shelved with its own resume condition.
        {"resume", Kind::shelve, std::nullopt, Grouping::step, "你选择保留当前关注状态", "预算批下来", std::nullopt,
         std::nullopt},
    };
    EXPECT_EQ(kept, keepExpected);

    EXPECT_TRUE(WorkOrganizationPresentation::reviewActions({plain}, true).empty());
    EXPECT_EQ(WorkOrganizationPresentation::reviews({dup, plain, step}), (std::vector<ActiveWorkItem>{dup, step}));
    EXPECT_EQ(WorkOrganizationPresentation::reviewTitle(2), "整理建议（2）");
}

TEST(WorkOrganizationPresentationTest, TargetLineOnlyForAListedTarget) {
    const auto lead = item("lead", "发布 2.0");
    const auto listed = proposing(item("a", "改文档"), Proposal::Action::step, "lead");
    const auto missing = proposing(item("b", "改图"), Proposal::Action::step, "gone");
    EXPECT_EQ(WorkOrganizationPresentation::targetLine(listed, {lead, listed}), "归入：发布 2.0");
    EXPECT_EQ(WorkOrganizationPresentation::targetLine(missing, {lead, missing}), std::nullopt);
    // Still adoptable, with the target key.
    EXPECT_EQ(WorkOrganizationPresentation::reviewActions({missing}, true).at(0).targetKey(), "gone");
}

TEST(WorkOrganizationPresentationTest, ReceiptSelection) {
    const auto ten = kNow.addingSeconds(-3'600 * 4);
    const auto eleven = ten.addingSeconds(3'600);

    auto laterGrouping = item("g", "分组更晚");
    laterGrouping.attention = attention(true, Origin::automatic, "久未推进", ten);
    laterGrouping.grouping = grouping("lead", false, eleven);

    auto sameTime = item("t", "同时");
    sameTime.attention = attention(true, Origin::observedIntent, "你说先放一放", ten);
    sameTime.grouping = grouping("lead", false, ten);

    auto resumed = item("r", "自动恢复");
    resumed.attention = attention(false, Origin::automatic, "又开始推进", eleven);

    auto userShelved = item("u", "用户搁置");
    userShelved.attention = attention(true, Origin::user, "我搁置的", eleven);
    auto userGrouped = item("ug", "用户分组");
    userGrouped.grouping = grouping("lead", true, eleven);
    auto noParent = item("np", "保持独立");
    noParent.grouping = grouping("lead", false, eleven);
    noParent.grouping->parentKey.reset();

    const auto receipts = WorkOrganizationPresentation::receipts(
        {sameTime, laterGrouping, userShelved, userGrouped, noParent, resumed});
    ASSERT_EQ(receipts.size(), 3u);
    // Newest first; equal dates keep item order.
    EXPECT_EQ(receipts[0].id(), "g");
    EXPECT_EQ(receipts[0].reversal, Kind::separate);
    EXPECT_EQ(receipts[0].reason, "属于发布");
    EXPECT_EQ(receipts[1].id(), "r");
    EXPECT_EQ(receipts[1].reversal, Kind::shelve);
    EXPECT_EQ(receipts[2].id(), "t");
    EXPECT_EQ(receipts[2].reversal, Kind::follow);  // the attention wins a tie
    EXPECT_EQ(receipts[2].reason, "你说先放一放");

    EXPECT_EQ(WorkOrganizationPresentation::reversalAction(receipts[0]),
              ActiveWorkOrganizationAction("g", Kind::separate, std::nullopt, Grouping::step, "你撤回了这次自动整理",
                                           std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(WorkOrganizationPresentation::receiptsTitle(3), "自动整理记录（3）");
}

}  // namespace
