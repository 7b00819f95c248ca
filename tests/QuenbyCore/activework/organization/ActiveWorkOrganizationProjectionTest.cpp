#include <gtest/gtest.h>

#include <functional>

#include "OrganizationFixtures.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"

using namespace quenby;
using namespace quenby::testing;
using Policy = ActiveWorkOrganizationPolicy;
using Action = ActiveWorkOrganizationProposalAction;
using Basis = ActiveWorkOrganizationProposalBasis;
using Origin = ActiveWorkAttentionOrigin;
using S = ActiveWorkItemStatus;
using DK = ActiveWorkItemDispositionKind;

namespace {

ActiveWorkOrganizationProposal proposal(Action action, Basis basis, int64_t start, int64_t end) {
    return {action,
            std::nullopt,
            basis,
            "r",
            std::nullopt,
            0.95,
            ActiveWorkDecisionProof{Uuid::random(), "q", at(start), at(end)},
            std::nullopt};
}

std::vector<std::string> keys(const std::vector<ActiveWorkItem>& items) {
    std::vector<std::string> out;
    for (const ActiveWorkItem& i : items) out.push_back(i.stableKey);
    return out;
}

}  // namespace

TEST(OrganizationProject, StoredAttentionSettlesOvertakenProposals) {
    struct Case {
        std::string name;
        ActiveWorkAttention stored;
        ActiveWorkOrganizationProposal pending;
        bool kept;
    };
    const std::vector<Case> cases{
        {"user decision before the evidence keeps an explicit pause", attentionOf(false, Origin::user, 900),
         proposal(Action::shelve, Basis::explicitPause, 1000, 1600), true},
        {"user decision before the evidence drops a deprioritized shelve", attentionOf(false, Origin::user, 900),
         proposal(Action::shelve, Basis::deprioritized, 1000, 1600), false},
        {"user decision after the evidence ended drops a resume", attentionOf(true, Origin::user, 1700),
         proposal(Action::resume, Basis::explicitResume, 1000, 1600), false},
        {"user shelf before the evidence keeps a resume", attentionOf(true, Origin::user, 1000),
         proposal(Action::resume, Basis::renewedWork, 1000, 1600), true},
        {"user follow drops a resume", attentionOf(false, Origin::user, 900),
         proposal(Action::resume, Basis::explicitResume, 1000, 1600), false},
        {"observed intent counts as the user's", attentionOf(false, Origin::observedIntent, 900),
         proposal(Action::shelve, Basis::deprioritized, 1000, 1600), false},
        {"automatic decision keeps a newer shelve", attentionOf(false, Origin::automatic, 900),
         proposal(Action::shelve, Basis::deprioritized, 1000, 1600), true},
        {"automatic decision keeps a newer resume", attentionOf(true, Origin::automatic, 1000),
         proposal(Action::resume, Basis::importantChange, 1000, 1600), true},
        {"automatic decision after the evidence began drops it", attentionOf(true, Origin::automatic, 1001),
         proposal(Action::resume, Basis::importantChange, 1000, 1600), false},
        {"attention leaves a grouping proposal alone", attentionOf(true, Origin::user, 5000),
         proposal(Action::duplicate, Basis::sameOutcome, 1000, 1600), true},
    };
    for (const Case& c : cases) {
        ActiveWorkItem i = item("a");
        i.organizationProposal = c.pending;
        AmbrelPresentationState presentation;
        presentation.itemAttentionByStableKey["a"] = c.stored;
        const auto projected = Policy::project({i}, presentation);
        EXPECT_EQ(projected[0].attention, c.stored) << c.name;
        EXPECT_EQ(projected[0].organizationProposal.has_value(), c.kept) << c.name;
    }
}

TEST(OrganizationProject, StoredGroupingDropsOnlyGroupingProposals) {
    AmbrelPresentationState presentation;
    presentation.itemGroupingByStableKey["a"] = groupedUnder("b", 100, true);
    presentation.itemGroupingByStableKey["b"] = groupedUnder(std::nullopt, 100, true);
    ActiveWorkItem a = item("a");
    a.organizationProposal = proposal(Action::duplicate, Basis::sameOutcome, 1000, 1600);
    ActiveWorkItem b = item("b");
    b.organizationProposal = proposal(Action::shelve, Basis::explicitPause, 1000, 1600);
    const ActiveWorkItem untouched = item("c");
    const auto projected = Policy::project({a, b, untouched}, presentation);
    EXPECT_EQ(projected[0].grouping, presentation.itemGroupingByStableKey["a"]);
    EXPECT_FALSE(projected[0].organizationProposal);
    EXPECT_TRUE(projected[1].organizationProposal) << "a shelve proposal survives a stored grouping";
    EXPECT_EQ(projected[2], untouched);
}

TEST(OrganizationIndependent, WhenAStepHidesUnderItsParent) {
    const ActiveWorkGoal childGoal = goalFor("子目标");
    const ActiveWorkGoal parentGoal = goalFor("父目标");
    const ActiveWorkGoalBinding binding{childGoal.revision(), parentGoal.revision(), 0, {}};
    struct Case {
        std::string name;
        std::function<void(ActiveWorkItem& step, ActiveWorkItem& parent, Policy::Dispositions&)> change;
        bool hidden;
    };
    const std::vector<Case> cases{
        {"under a present parent", [](auto&, auto&, auto&) {}, true},
        {"grouping names its own key", [](auto& s, auto&, auto&) { s.grouping->parentKey = "s"; }, false},
        {"kept separate", [](auto& s, auto&, auto&) { s.grouping->parentKey.reset(); }, false},
        {"parent grouped under a third item", [](auto&, auto& p, auto&) { p.grouping = groupedUnder("x"); }, false},
        {"parent kept separate", [](auto&, auto& p, auto&) { p.grouping = groupedUnder(std::nullopt); }, true},
        {"step at risk, parent not", [](auto& s, auto&, auto&) { s.status = S::atRisk; }, false},
        {"both at risk", [](auto& s, auto& p, auto&) { s.status = S::atRisk, p.status = S::atRisk; }, true},
        {"step due, parent not", [](auto& s, auto&, auto&) { s.dueAt = at(9000); }, false},
        {"same due date", [](auto& s, auto& p, auto&) { s.dueAt = at(9000), p.dueAt = at(9000); }, true},
        {"parent due only", [](auto&, auto& p, auto&) { p.dueAt = at(9000); }, true},
        {"own commitment", [](auto& s, auto&, auto&) { s.commitmentParty = "客户"; }, false},
        {"shared commitment", [](auto& s, auto& p, auto&) { s.commitmentParty = p.commitmentParty = "客户"; }, true},
        {"parent completed by the user",
         [](auto&, auto& p, auto& d) { d["p"] = disposition(p, DK::completed, 7000, 6000), p.stableKey = "gone"; },
         true},
        {"parent completed, step at risk",
         [](auto& s, auto& p, auto& d) {
             d["p"] = disposition(p, DK::completed, 7000, 6000), p.stableKey = "gone", s.status = S::atRisk;
         },
         false},
        {"parent completed, step due at the cutoff",
         [](auto& s, auto& p, auto& d) {
             d["p"] = disposition(p, DK::completed, 7000, 6000), p.stableKey = "gone", s.dueAt = at(6000);
         },
         true},
        {"parent completed, step due after the cutoff",
         [](auto& s, auto& p, auto& d) {
             d["p"] = disposition(p, DK::completed, 7000, 6000), p.stableKey = "gone", s.dueAt = at(6001);
         },
         false},
        {"parent dismissed as not an item",
         [](auto&, auto& p, auto& d) { d["p"] = disposition(p, DK::notAnItem, 7000, 6000), p.stableKey = "gone"; },
         false},
        {"parent vanished", [](auto&, auto& p, auto&) { p.stableKey = "gone"; }, false},
        {"binding matches both goals",
         [&](auto& s, auto& p, auto&) { s.goal = childGoal, p.goal = parentGoal, s.grouping->goalBinding = binding; },
         true},
        {"own goal changed",
         [&](auto& s, auto& p, auto&) {
             s.goal = goalFor("新"), p.goal = parentGoal, s.grouping->goalBinding = binding;
         },
         false},
        {"parent goal changed",
         [&](auto& s, auto& p, auto&) {
             s.goal = childGoal, p.goal = goalFor("新"), s.grouping->goalBinding = binding;
         },
         false},
        {"binding but no own goal", [&](auto& s, auto&, auto&) { s.grouping->goalBinding = binding; }, false},
        {"binding, parent completed, own goal matches",
         [&](auto& s, auto& p, auto& d) {
             s.goal = childGoal, s.grouping->goalBinding = binding;
             d["p"] = disposition(p, DK::completed, 7000, 6000), p.stableKey = "gone";
         },
         true},
    };
    for (const Case& c : cases) {
        ActiveWorkItem step = item("s");
        step.grouping = groupedUnder("p");
        ActiveWorkItem parent = item("p");
        Policy::Dispositions dispositions;
        c.change(step, parent, dispositions);
        const auto shown = keys(Policy::independent({step, parent}, dispositions));
        EXPECT_EQ(std::find(shown.begin(), shown.end(), "s") == shown.end(), c.hidden) << c.name;
    }
}

TEST(OrganizationIndependent, FirstItemOfAKeyIsTheParent) {
    ActiveWorkItem step = item("s");
    step.grouping = groupedUnder("p");
    ActiveWorkItem firstParent = item("p");
    firstParent.status = S::atRisk;
    ActiveWorkItem secondParent = item("p");
    step.status = S::atRisk;
    EXPECT_EQ(keys(Policy::independent({step, firstParent, secondParent}, {})), (std::vector<std::string>{"p", "p"}));
    std::swap(firstParent, secondParent);
    EXPECT_EQ(keys(Policy::independent({step, firstParent, secondParent}, {})),
              (std::vector<std::string>{"s", "p", "p"}));
}

TEST(OrganizationFollowing, DropsShelvedAndHiddenItems) {
    ActiveWorkItem shelved = item("a");
    shelved.attention = attentionOf(true, Origin::user, 100);
    ActiveWorkItem step = item("b");
    step.grouping = groupedUnder("c");
    const ActiveWorkItem lead = item("c");
    ActiveWorkItem followed = item("d");
    followed.attention = attentionOf(false, Origin::user, 100);
    EXPECT_EQ(keys(Policy::following({shelved, step, lead, followed}, {})), (std::vector<std::string>{"c", "d"}));
}

TEST(OrganizationReplacingWorkItems, SuggestionSurvivesOnlyOverFollowedItems) {
    ActiveWorkItem shelved = item("a");
    shelved.attention = attentionOf(true, Origin::user, 100);
    ActiveWorkItem step = item("b");
    step.grouping = groupedUnder("c");
    const ActiveWorkItem lead = item("c");
    const std::vector<ActiveWorkItem> items{shelved, step, lead};
    struct Case {
        std::string name;
        std::vector<Uuid> related;
        bool kept;
    };
    const std::vector<Case> cases{
        {"names no item", {}, true},
        {"names a followed item", {lead.id}, true},
        {"names a shelved item", {lead.id, shelved.id}, false},
        {"names a hidden step", {step.id}, false},
        {"names an unknown item", {Uuid::random()}, false},
    };
    for (const Case& c : cases) {
        ActiveWorkSnapshot s = snapshot({});
        s.suggestion = suggestion(c.related);
        s.sourceMemoryIDs = {lead.id, lead.id};
        const ActiveWorkSnapshot replaced = Policy::replacingWorkItems(s, items, {});
        EXPECT_EQ(replaced.suggestion.has_value(), c.kept) << c.name;
        EXPECT_EQ(replaced.workItems, items);
        EXPECT_EQ(replaced.sourceMemoryIDs, std::vector<Uuid>{lead.id}) << "built through the constructor";
        EXPECT_EQ(replaced.sourceWindowEndedAt, s.sourceWindowEndedAt);
    }
}

TEST(OrganizationDisplayStatus, ShelvingOutranksTheInferredStatus) {
    ActiveWorkItem i = item("a");
    for (const auto& [status, shown] : std::vector<std::pair<S, S>>{{S::paused, S::progressing},
                                                                    {S::toResume, S::progressing},
                                                                    {S::waiting, S::waiting},
                                                                    {S::atRisk, S::atRisk}}) {
        i.status = status;
        EXPECT_EQ(i.displayStatus(), shown);
    }
    i.attention = attentionOf(true, Origin::automatic, 100);
    EXPECT_EQ(i.displayStatus(), S::shelved);
    EXPECT_TRUE(i.isShelved());
}
