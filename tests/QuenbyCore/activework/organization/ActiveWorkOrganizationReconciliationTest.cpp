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

namespace {

constexpr int64_t kMonday = 1772416800;  // 2026-03-02 10:00 in Shanghai
constexpr int64_t kSunday = kMonday - 86400;
constexpr int64_t kNationalDay = 1790820000;  // 2026-10-01, a Thursday holiday
const std::string kZone = "Asia/Shanghai";

// One item "a" whose evidence ended 15,000 s before the snapshot's window closed.
struct ReconcileWorld {
    explicit ReconcileWorld(int64_t base = kMonday) : base(base), now(at(base + 60)) {
        ActiveWorkItem a = item("a", base - 20000);
        items = {a, item("b", base - 20000), item("c", base - 20000)};
        usage.intervals = {{at(base - 15000), at(base - 600)}};  // exactly four hours
    }

    int64_t base;
    Timestamp now;
    std::vector<ActiveWorkItem> items;
    std::optional<ActiveWorkSnapshot> previous;
    AmbrelPresentationState presentation;
    ActiveWorkEffectiveUsage usage;
    std::set<std::string> unresolved;

    ActiveWorkDecisionProof proof(int64_t startOffset = -20000, int64_t endOffset = -15000) const {
        return ActiveWorkDecisionProof{Uuid::random(), "q", at(base + startOffset), at(base + endOffset)};
    }
    ActiveWorkOrganizationProposal proposal(Action action, Basis basis, std::optional<std::string> target = {}) const {
        return {action, std::move(target), basis, "理由", std::nullopt, 0.95, proof(), std::nullopt};
    }
    ActiveWorkSnapshot run() {
        ActiveWorkSnapshot s = snapshot(items);
        s.sourceWindowEndedAt = at(base);
        return Policy::reconcile(s, previous ? &*previous : nullptr, presentation, usage, now, unresolved, kZone);
    }
};

// a, b, c with goals; a proposes to go under b with a binding of the current goals.
void withGoals(ReconcileWorld& w) {
    const char* objects[] = {"甲", "乙", "丙"};
    for (size_t i = 0; i < w.items.size(); ++i) w.items[i].goal = goalFor(objects[i]);
}
ActiveWorkOrganizationProposal grouping(const ReconcileWorld& w, size_t source, size_t target,
                                        Action action = Action::duplicate) {
    auto p = w.proposal(action, action == Action::step ? Basis::partOfOutcome : Basis::sameOutcome,
                        w.items[target].stableKey);
    p.goalBinding =
        ActiveWorkGoalBinding{w.items[source].goal->revision(), w.items[target].goal->revision(), std::nullopt, {}};
    return p;
}

}  // namespace

TEST(OrganizationReconcile, GatesLeaveTheProposalOnTheItem) {
    struct Case {
        std::string name;
        std::function<void(ReconcileWorld&)> change;
        bool applied;
    };
    const std::vector<Case> cases{
        {"confident and fresh", [](auto&) {}, true},
        {"confidence exactly 0.9", [](auto& w) { w.items[0].organizationProposal->confidence = 0.9; }, true},
        {"confidence 0.89", [](auto& w) { w.items[0].organizationProposal->confidence = 0.89; }, false},
        {"1,800 s after the window", [](auto& w) { w.now = at(w.base + 1800); }, true},
        {"1,801 s after the window", [](auto& w) { w.now = at(w.base + 1801); }, false},
        {"before the window closed", [](auto& w) { w.now = at(w.base - 1); }, false},
        {"proof ends after now", [](auto& w) { w.items[0].organizationProposal->proof = w.proof(-100, 61); }, false},
        {"proof ends at now", [](auto& w) { w.items[0].organizationProposal->proof = w.proof(-100, 60); }, true},
        {"unresolved key", [](auto& w) { w.unresolved = {"a"}; }, false},
    };
    for (const Case& c : cases) {
        ReconcileWorld w;
        w.items[0].organizationProposal = w.proposal(Action::shelve, Basis::explicitPause);
        c.change(w);
        const ActiveWorkSnapshot result = w.run();
        EXPECT_EQ(result.workItems[0].isShelved(), c.applied) << c.name;
        EXPECT_EQ(result.workItems[0].organizationProposal.has_value(), !c.applied) << c.name;
    }
}

TEST(OrganizationReconcile, ShelvingTable) {
    struct Case {
        std::string name;
        Basis basis;
        std::function<void(ReconcileWorld&)> change;
        std::optional<Origin> shelvedBy;
    };
    const std::vector<Case> cases{
        {"explicit pause", Basis::explicitPause, [](auto&) {}, Origin::observedIntent},
        {"deprioritized after four hours of use", Basis::deprioritized, [](auto&) {}, Origin::automatic},
        {"deprioritized after 14,399 s", Basis::deprioritized,
         [](auto& w) {
             w.usage.intervals = {{at(w.base - 14999), at(w.base - 600)}};
         },
         std::nullopt},
        {"usage counted from the later of activity and proof end", Basis::deprioritized,
         [](auto& w) { w.items[0].lastMeaningfulActivityAt = at(w.base - 14999); }, std::nullopt},
        {"deprioritized, paused counts as progressing", Basis::deprioritized,
         [](auto& w) { w.items[0].status = S::paused; }, Origin::automatic},
        {"deprioritized at risk", Basis::deprioritized, [](auto& w) { w.items[0].status = S::atRisk; }, std::nullopt},
        {"deprioritized waiting", Basis::deprioritized, [](auto& w) { w.items[0].status = S::waiting; }, std::nullopt},
        {"deprioritized with a due date", Basis::deprioritized, [](auto& w) { w.items[0].dueAt = at(w.base + 9000); },
         std::nullopt},
        {"deprioritized with a commitment", Basis::deprioritized, [](auto& w) { w.items[0].commitmentParty = "客户"; },
         std::nullopt},
        {"deprioritized with a status correction", Basis::deprioritized,
         [](auto& w) {
             w.presentation.itemStatusCorrectionsByStableKey["a"] = correction(w.items[0], S::progressing, 1, 1);
         },
         std::nullopt},
        {"explicit pause ignores the usage gate", Basis::explicitPause,
         [](auto& w) { w.items[0].status = S::atRisk, w.usage = {}; }, Origin::observedIntent},
        {"proof ended before the item's last activity", Basis::explicitPause,
         [](auto& w) { w.items[0].lastMeaningfulActivityAt = at(w.base - 14999); }, std::nullopt},
        {"proof ended before the previous snapshot's activity", Basis::explicitPause,
         [](auto& w) {
             ActiveWorkItem before = w.items[0];
             before.lastMeaningfulActivityAt = at(w.base - 14999);
             w.previous = snapshot({before});
         },
         std::nullopt},
        {"already shelved", Basis::explicitPause,
         [](auto& w) { w.items[0].attention = attentionOf(true, Origin::automatic, w.base - 30000); }, std::nullopt},
        {"grouped under another item", Basis::explicitPause, [](auto& w) { w.items[0].grouping = groupedUnder("b"); },
         std::nullopt},
        {"proof began before the item's own decision", Basis::explicitPause,
         [](auto& w) { w.items[0].attention = attentionOf(false, Origin::automatic, w.base - 19999); }, std::nullopt},
        {"user follow overridden by an explicit pause", Basis::explicitPause,
         [](auto& w) {
             w.presentation.itemAttentionByStableKey["a"] = attentionOf(false, Origin::user, w.base - 20000);
         },
         Origin::observedIntent},
        {"user follow not overridden by deprioritizing", Basis::deprioritized,
         [](auto& w) {
             w.presentation.itemAttentionByStableKey["a"] = attentionOf(false, Origin::user, w.base - 20000);
         },
         std::nullopt},
        {"observed-intent follow on the item itself", Basis::deprioritized,
         [](auto& w) { w.items[0].attention = attentionOf(false, Origin::observedIntent, w.base - 20000); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        ReconcileWorld w;
        w.items[0].organizationProposal = w.proposal(Action::shelve, c.basis);
        c.change(w);
        const ActiveWorkItem result = w.run().workItems[0];
        const bool applied = result.isShelved() && result.attention->decidedAt == w.now;
        EXPECT_EQ(applied, c.shelvedBy.has_value()) << c.name;
        EXPECT_EQ(result.organizationProposal.has_value(), !applied) << c.name;
        if (c.shelvedBy && applied) {
            EXPECT_EQ(result.attention->origin, *c.shelvedBy) << c.name;
            EXPECT_EQ(result.attention->decidedAt, w.now) << c.name;
            EXPECT_EQ(result.attention->reason, "理由") << c.name;
        }
    }
}

TEST(OrganizationReconcile, DeprioritizedShelvingNeedsAWorkday) {
    for (const auto& [base, applied] :
         std::vector<std::pair<int64_t, bool>>{{kMonday, true}, {kSunday, false}, {kNationalDay, false}}) {
        ReconcileWorld w(base);
        w.items[0].organizationProposal = w.proposal(Action::shelve, Basis::deprioritized);
        EXPECT_EQ(w.run().workItems[0].isShelved(), applied) << base;
    }
}

TEST(OrganizationReconcile, ExplicitPauseReplacesTheStoredDecision) {
    ReconcileWorld w;
    w.items[0].organizationProposal = w.proposal(Action::shelve, Basis::explicitPause);
    w.items[0].organizationProposal->resumeWhen = "下周一";
    w.presentation.itemAttentionByStableKey["a"] = attentionOf(false, Origin::user, w.base - 20000);
    const ActiveWorkItem result = w.run().workItems[0];
    ASSERT_TRUE(result.attention);
    EXPECT_EQ(w.presentation.itemAttentionByStableKey.at("a"), *result.attention);
    EXPECT_EQ(result.attention->resumeWhen, "下周一");
    EXPECT_EQ(result.attention->proof, w.items[0].organizationProposal->proof);

    ReconcileWorld fresh;
    fresh.items[0].organizationProposal = fresh.proposal(Action::shelve, Basis::explicitPause);
    fresh.run();
    EXPECT_TRUE(fresh.presentation.itemAttentionByStableKey.empty()) << "no stored decision, nothing written";
}

TEST(OrganizationReconcile, ResumeTable) {
    struct Case {
        std::string name;
        Basis basis;
        ActiveWorkAttention shelf;
        bool storedByUser;
        std::optional<Origin> resumedAs;
    };
    const int64_t before = kMonday - 30000;
    const std::vector<Case> cases{
        {"renewed work lifts an automatic shelf", Basis::renewedWork, attentionOf(true, Origin::automatic, before),
         false, Origin::automatic},
        {"renewed work keeps a user shelf", Basis::renewedWork, attentionOf(true, Origin::user, before), true,
         std::nullopt},
        {"explicit resume lifts a user shelf", Basis::explicitResume, attentionOf(true, Origin::user, before), true,
         Origin::observedIntent},
        {"explicit resume lifts an automatic shelf", Basis::explicitResume,
         attentionOf(true, Origin::automatic, before), false, Origin::observedIntent},
        {"condition met keeps the shelf's origin", Basis::conditionMet,
         attentionOf(true, Origin::user, before, "客户回复后"), true, Origin::user},
        {"condition met needs a condition", Basis::conditionMet, attentionOf(true, Origin::user, before, ""), true,
         std::nullopt},
        {"important change lifts an automatic shelf", Basis::importantChange,
         attentionOf(true, Origin::automatic, before), false, Origin::automatic},
        {"important change keeps an observed-intent shelf", Basis::importantChange,
         attentionOf(true, Origin::observedIntent, before), false, std::nullopt},
        {"not shelved", Basis::explicitResume, attentionOf(false, Origin::automatic, before), false, std::nullopt},
        {"evidence began before the shelf", Basis::explicitResume,
         attentionOf(true, Origin::automatic, kMonday - 19999), false, std::nullopt},
    };
    for (const Case& c : cases) {
        ReconcileWorld w;
        w.items[0].organizationProposal = w.proposal(Action::resume, c.basis);
        if (c.storedByUser) {
            w.presentation.itemAttentionByStableKey["a"] = c.shelf;
        } else {
            w.items[0].attention = c.shelf;
        }
        const ActiveWorkItem result = w.run().workItems[0];
        // The result holds the item's own decisions; a stored user decision stays in the presentation state.
        const bool resumed = result.attention && !result.attention->isShelved && result.attention->decidedAt == w.now;
        EXPECT_EQ(resumed, c.resumedAs.has_value()) << c.name;
        if (c.resumedAs && resumed) {
            EXPECT_EQ(result.attention->origin, *c.resumedAs) << c.name;
            EXPECT_FALSE(result.attention->resumeWhen) << c.name;
            EXPECT_FALSE(result.organizationProposal) << c.name;
            if (c.storedByUser) {
                EXPECT_EQ(w.presentation.itemAttentionByStableKey.at("a"), *result.attention) << c.name;
            }
        }
    }
}

TEST(OrganizationReconcile, GroupingTable) {
    struct Case {
        std::string name;
        std::function<void(ReconcileWorld&)> change;
        bool grouped;
    };
    const std::vector<Case> cases{
        {"bound duplicate", [](auto&) {}, true},
        {"bound step", [](auto& w) { w.items[0].organizationProposal = grouping(w, 0, 1, Action::step); }, true},
        {"no goal binding", [](auto& w) { w.items[0].organizationProposal->goalBinding.reset(); }, false},
        {"source goal changed since the binding", [](auto& w) { w.items[0].goal = goalFor("新的甲"); }, false},
        {"target goal changed since the binding", [](auto& w) { w.items[1].goal = goalFor("新的乙"); }, false},
        {"target shelved by the user",
         [](auto& w) { w.presentation.itemAttentionByStableKey["b"] = attentionOf(true, Origin::user, 1); }, false},
        {"target followed by the user",
         [](auto& w) { w.presentation.itemAttentionByStableKey["b"] = attentionOf(false, Origin::user, 1); }, true},
        {"target grouped by the user",
         [](auto& w) { w.presentation.itemGroupingByStableKey["b"] = groupedUnder("c", 1, true); }, false},
        {"item separated by the user",
         [](auto& w) { w.presentation.itemGroupingByStableKey["a"] = groupedUnder(std::nullopt, 1, true); }, false},
        {"item's status corrected by the user",
         [](auto& w) {
             w.presentation.itemStatusCorrectionsByStableKey["a"] = correction(w.items[0], S::waiting, 1, 1);
         },
         false},
        {"item has a stored attention",
         [](auto& w) { w.presentation.itemAttentionByStableKey["a"] = attentionOf(false, Origin::user, 1); }, false},
        {"target unresolved", [](auto& w) { w.unresolved = {"b"}; }, false},
        {"target missing", [](auto& w) { w.items[0].organizationProposal->targetKey = "z"; }, false},
        {"item already has a child", [](auto& w) { w.items[2].grouping = groupedUnder("a"); }, false},
        {"own risk", [](auto& w) { w.items[0].status = S::atRisk; }, false},
    };
    for (const Case& c : cases) {
        ReconcileWorld w;
        withGoals(w);
        w.items[0].organizationProposal = grouping(w, 0, 1);
        c.change(w);
        const ActiveWorkItem result = w.run().workItems[0];
        const bool grouped = result.grouping && result.grouping->parentKey == "b";
        EXPECT_EQ(grouped, c.grouped) << c.name;
        if (grouped) {
            EXPECT_FALSE(result.grouping->isUserDecision) << c.name;
            EXPECT_EQ(result.grouping->kind, w.items[0].organizationProposal->action == Action::step
                                                 ? ActiveWorkGroupingKind::step
                                                 : ActiveWorkGroupingKind::duplicate)
                << c.name;
            EXPECT_EQ(result.grouping->goalBinding, w.items[0].organizationProposal->goalBinding) << c.name;
            EXPECT_EQ(result.grouping->decidedAt, w.now) << c.name;
            EXPECT_FALSE(result.organizationProposal) << c.name;
        } else {
            EXPECT_TRUE(result.organizationProposal) << c.name;
        }
    }
}

TEST(OrganizationReconcile, GroupingsMadeEarlierInThePassCount) {
    {  // a goes under b; b can then not go under c
        ReconcileWorld w;
        withGoals(w);
        w.items[0].organizationProposal = grouping(w, 0, 1);
        w.items[1].organizationProposal = grouping(w, 1, 2);
        const auto result = w.run().workItems;
        EXPECT_EQ(result[0].grouping->parentKey, "b");
        EXPECT_FALSE(result[1].grouping);
        EXPECT_TRUE(result[1].organizationProposal);
    }
    {  // a goes under c; b can then not go under a
        ReconcileWorld w;
        withGoals(w);
        w.items[0].organizationProposal = grouping(w, 0, 2);
        w.items[1].organizationProposal = grouping(w, 1, 0);
        const auto result = w.run().workItems;
        EXPECT_EQ(result[0].grouping->parentKey, "c");
        EXPECT_FALSE(result[1].grouping);
    }
}

TEST(OrganizationReconcile, AutomaticGroupingsFollowTheirGoals) {
    struct Case {
        std::string name;
        std::function<void(ReconcileWorld&)> change;
        bool kept;
    };
    const std::vector<Case> cases{
        {"both goals unchanged", [](auto&) {}, true},
        {"child goal changed", [](auto& w) { w.items[0].goal = goalFor("新的甲"); }, false},
        {"child lost its goal", [](auto& w) { w.items[0].goal.reset(); }, false},
        {"parent goal changed", [](auto& w) { w.items[1].goal = goalFor("新的乙"); }, false},
        {"parent left the list", [](auto& w) { w.items.erase(w.items.begin() + 1); }, true},
        {"user grouping with a changed goal",
         [](auto& w) { w.items[0].grouping->isUserDecision = true, w.items[0].goal = goalFor("新的甲"); }, true},
        {"grouping without a binding",
         [](auto& w) { w.items[0].grouping->goalBinding.reset(), w.items[0].goal = goalFor("新的甲"); }, true},
    };
    for (const Case& c : cases) {
        ReconcileWorld w;
        withGoals(w);
        w.items[0].grouping = groupedUnder(
            "b", 100, false,
            ActiveWorkGoalBinding{w.items[0].goal->revision(), w.items[1].goal->revision(), std::nullopt, {}});
        c.change(w);
        EXPECT_EQ(w.run().workItems[0].grouping.has_value(), c.kept) << c.name;
    }
}

TEST(OrganizationReconcile, EmptyListKeepsOnlyASuggestionNamingNoItem) {
    ReconcileWorld w;
    w.items.clear();
    ActiveWorkSnapshot s = snapshot({});
    s.sourceWindowEndedAt = at(w.base);
    s.suggestion = suggestion({});
    EXPECT_TRUE(Policy::reconcile(s, nullptr, w.presentation, w.usage, w.now, {}, kZone).suggestion);
    s.suggestion = suggestion({Uuid::random()});
    const ActiveWorkSnapshot result = Policy::reconcile(s, nullptr, w.presentation, w.usage, w.now, {}, kZone);
    EXPECT_TRUE(result.workItems.empty());
    EXPECT_FALSE(result.suggestion);
}
