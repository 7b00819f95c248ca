#include <gtest/gtest.h>

#include <functional>

#include "OrganizationFixtures.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationAction.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"

using namespace quenby;
using namespace quenby::testing;
using Feedback = ActiveWorkOrganizationFeedback;
using Kind = ActiveWorkOrganizationAction::Kind;
using Origin = ActiveWorkAttentionOrigin;
using S = ActiveWorkItemStatus;

namespace {

ActiveWorkOrganizationAction action(std::string key, Kind kind, std::optional<std::string> target = {},
                                    std::optional<S> status = {}) {
    return ActiveWorkOrganizationAction(
        std::move(key), kind, std::move(target), ActiveWorkGroupingKind::step, "用户整理",
        kind == Kind::shelve ? std::optional<std::string>("下周") : std::nullopt, std::nullopt, status);
}

const char* const kIndependent = "这件事仍有独立的风险、期限或承诺，请先核对，暂时保留为独立事项。";

}  // namespace

TEST(OrganizationFeedback, GroupingThatWouldNotHideTheItemIsRefused) {
    struct Case {
        std::string name;
        std::function<void(ActiveWorkItem& step, ActiveWorkItem& lead)> change;
        bool refused;
    };
    const std::vector<Case> cases{
        {"plain step", [](auto&, auto&) {}, false},
        {"at-risk step under a lead that is not", [](auto& s, auto&) { s.status = S::atRisk; }, true},
        {"at-risk step under an at-risk lead", [](auto& s, auto& l) { s.status = l.status = S::atRisk; }, false},
        {"due step under a lead without a due date", [](auto& s, auto&) { s.dueAt = at(9000); }, true},
        {"same due date", [](auto& s, auto& l) { s.dueAt = l.dueAt = at(9000); }, false},
        {"different due dates", [](auto& s, auto& l) { s.dueAt = at(9000), l.dueAt = at(9001); }, true},
        {"own commitment party", [](auto& s, auto&) { s.commitmentParty = "客户"; }, true},
    };
    for (const Case& c : cases) {
        ActiveWorkItem step = item("s");
        ActiveWorkItem lead = item("l");
        c.change(step, lead);
        AmbrelPresentationState presentation;
        const std::vector<ActiveWorkOrganizationAction> batch{action("l", Kind::follow), action("s", Kind::group, "l")};
        if (c.refused) {
            try {
                Feedback::applying(batch, {step, lead}, presentation, at(10000));
                ADD_FAILURE() << c.name;
            } catch (const ActiveWorkOrganizationFeedbackError& e) {
                EXPECT_EQ(e.errorDescription(), kIndependent);
            }
            EXPECT_EQ(presentation, AmbrelPresentationState{}) << c.name << ": the whole batch is rejected";
        } else {
            const auto change = Feedback::applying(batch, {step, lead}, presentation, at(10000));
            ASSERT_TRUE(change) << c.name;
            EXPECT_EQ(presentation.itemGroupingByStableKey.at("s").parentKey, "l") << c.name;
            EXPECT_TRUE(ActiveWorkOrganizationPolicy::independent(
                            ActiveWorkOrganizationPolicy::project({step, lead}, presentation), {})
                            .size() == 1)
                << c.name << ": an accepted grouping hides the item";
        }
    }
}

TEST(OrganizationFeedback, ListThatNoLongerFitsIsTheCallersRefusal) {
    ActiveWorkItem shelvedLead = item("l");
    shelvedLead.attention = attentionOf(true, Origin::user, 100);
    ActiveWorkItem child = item("c");
    child.grouping = groupedUnder("s");
    struct Case {
        std::string name;
        std::vector<ActiveWorkItem> items;
        std::vector<ActiveWorkOrganizationAction> batch;
        std::function<void(AmbrelPresentationState&)> stored;
    };
    const std::vector<Case> cases{
        {"unknown item", {item("s")}, {action("x", Kind::shelve)}, [](auto&) {}},
        {"unknown lead", {item("s")}, {action("s", Kind::group, "x")}, [](auto&) {}},
        {"lead is the item", {item("s")}, {action("s", Kind::group, "s")}, [](auto&) {}},
        {"shelved lead", {item("s"), shelvedLead}, {action("s", Kind::group, "l")}, [](auto&) {}},
        {"item already leads a group", {item("s"), item("l"), child}, {action("s", Kind::group, "l")}, [](auto&) {}},
        {"item dismissed as not an item",
         {item("s")},
         {action("s", Kind::follow)},
         [](auto& p) {
             p.itemDispositionsByStableKey["s"] =
                 disposition(item("s"), ActiveWorkItemDispositionKind::notAnItem, 1, 1);
         }},
        {"second action fails after the first succeeded",
         {item("s")},
         {action("s", Kind::shelve), action("x", Kind::follow)},
         [](auto&) {}},
    };
    for (const Case& c : cases) {
        AmbrelPresentationState presentation;
        c.stored(presentation);
        const AmbrelPresentationState before = presentation;
        EXPECT_FALSE(Feedback::applying(c.batch, c.items, presentation, at(10000))) << c.name;
        EXPECT_EQ(presentation, before) << c.name;
    }
}

TEST(OrganizationFeedback, DecisionsStatusCorrectionsAndChangeRecord) {
    ActiveWorkItem a = item("a");
    ActiveWorkItem b = item("b");
    b.attention = attentionOf(false, Origin::automatic, 100);
    AmbrelPresentationState presentation;
    const auto change = Feedback::applying({action("a", Kind::follow, {}, S::waiting),
                                            action("b", Kind::shelve, {}, S::shelved), action("a", Kind::shelve)},
                                           {a, b}, presentation, at(10000));
    ASSERT_TRUE(change);
    EXPECT_EQ(change->changedStatusKeys, std::set<std::string>{"a"});
    EXPECT_FALSE(presentation.itemStatusCorrectionsByStableKey.contains("b")) << "a shelved status records nothing";
    const ActiveWorkItemStatusCorrection& corrected = presentation.itemStatusCorrectionsByStableKey.at("a");
    EXPECT_EQ(corrected.status, S::waiting);
    EXPECT_EQ(corrected.itemID, a.id);
    EXPECT_EQ(corrected.evidenceCutoffAt, a.lastMeaningfulActivityAt);
    EXPECT_TRUE(change->beforeStatus.empty());
    EXPECT_EQ(change->afterStatus.at("a"), corrected);

    const ActiveWorkAttention shelvedA{true, Origin::user, "用户整理", at(10000), "下周", std::nullopt};
    EXPECT_EQ(presentation.itemAttentionByStableKey.at("a"), shelvedA) << "the last action of a key wins";
    EXPECT_EQ(change->afterAttention.at("a"), shelvedA);
    EXPECT_EQ(change->beforeAttention.at("a"),
              (ActiveWorkAttention{false, Origin::user, "撤销整理", at(10000), std::nullopt, std::nullopt}))
        << "before the first action of the key: a neutral placeholder";
    EXPECT_EQ(change->beforeAttention.at("b"), b.attention) << "the projected attention";
}

TEST(OrganizationFeedback, UndoWritesBackTheBeforeValues) {
    ActiveWorkItem a = item("a");
    AmbrelPresentationState presentation;
    presentation.itemStatusCorrectionsByStableKey["b"] = correction(item("b"), S::atRisk, 1, 1);
    const auto change =
        Feedback::applying({action("a", Kind::shelve, {}, S::paused), action("b", Kind::follow, {}, S::waiting)},
                           {a, item("b")}, presentation, at(10000));
    ASSERT_TRUE(change);

    AmbrelPresentationState changedSince = presentation;
    changedSince.itemAttentionByStableKey["a"].reason = "又改了";
    const AmbrelPresentationState untouched = changedSince;
    EXPECT_FALSE(Feedback::undoing(*change, changedSince));
    EXPECT_EQ(changedSince, untouched);

    ASSERT_TRUE(Feedback::undoing(*change, presentation));
    const ActiveWorkAttention& undone = presentation.itemAttentionByStableKey.at("a");
    EXPECT_FALSE(undone.isShelved);
    EXPECT_EQ(undone.origin, Origin::user);
    EXPECT_EQ(undone.reason, "撤销整理");
    EXPECT_FALSE(presentation.itemStatusCorrectionsByStableKey.contains("a")) << "no correction before: removed";
    EXPECT_EQ(presentation.itemStatusCorrectionsByStableKey.at("b").status, S::atRisk) << "restored";
}

TEST(OrganizationFeedback, SeparatingAnAutomaticallyGroupedItem) {
    ActiveWorkItem a = item("a");
    a.grouping = groupedUnder("b");
    a.organizationProposal = ActiveWorkOrganizationProposal{ActiveWorkOrganizationProposalAction::duplicate,
                                                            "b",
                                                            ActiveWorkOrganizationProposalBasis::sameOutcome,
                                                            "r",
                                                            std::nullopt,
                                                            1,
                                                            {},
                                                            std::nullopt};
    const ActiveWorkItem b = item("b");
    AmbrelPresentationState presentation;
    const auto change = Feedback::applying({action("a", Kind::separate)}, {a, b}, presentation, at(10000));
    ASSERT_TRUE(change);
    EXPECT_EQ(change->beforeGrouping.at("a"), a.grouping);
    const auto projected = ActiveWorkOrganizationPolicy::project({a, b}, presentation);
    EXPECT_FALSE(projected[0].organizationProposal) << "automatic grouping proposals are dropped";
    EXPECT_EQ(ActiveWorkOrganizationPolicy::independent(projected, {}).size(), 2u);
}
