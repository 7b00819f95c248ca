#include <gtest/gtest.h>

#include "PolicyFixtures.h"
#include "QuenbyCore/activework/ActiveWorkDuplicatePolicy.h"
#include "QuenbyCore/activework/ActiveWorkLifecyclePolicy.h"

using namespace quenby;
using namespace quenby::testing;
using Policy = ActiveWorkDuplicatePolicy;

TEST(DuplicateCollapse, NewcomerCitingMoreMemoriesIsPreferredAndEvidenceIsUnited) {
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    ActiveWorkItem first = item("release", 9000, {cites(a)});
    first.confidence = 0.9;
    first.blocker = "等待审批";
    ActiveWorkItem second = item("release", 5000, {cites(a), cites(b)});
    second.title = "发布 2.0";
    second.status = ActiveWorkItemStatus::waiting;
    second.currentMilestone = "第二";
    second.confidence = 0.4;

    const Policy::Resolution r = Policy::collapse({first, second});
    ASSERT_EQ(r.items.size(), 1u);
    const ActiveWorkItem& merged = r.items[0];
    EXPECT_EQ(merged.id, second.id);
    EXPECT_EQ(merged.title, "发布 2.0");
    EXPECT_EQ(merged.status, ActiveWorkItemStatus::waiting);
    EXPECT_EQ(merged.currentMilestone, "第二");
    EXPECT_EQ(merged.confidence, 0.9);
    EXPECT_EQ(merged.lastMeaningfulActivityAt, at(9000));
    EXPECT_EQ(merged.blocker, "等待审批");  // only on the item not preferred
    ASSERT_EQ(merged.evidence.size(), 2u);
    EXPECT_EQ(merged.evidence[0].memoryID, a);
    EXPECT_EQ(merged.evidence[1].memoryID, b);
    EXPECT_EQ(r.itemIDAliases.at(first.id), second.id);
    EXPECT_EQ(r.itemIDAliases.at(second.id), second.id);
    EXPECT_EQ(r.stableKeyAliases, (std::map<std::string, std::string>{{"release", "release"}}));
}

TEST(DuplicateCollapse, ThreeItemsFoldIntoOneAndEveryIdentifierFollowsTheSurvivor) {
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    const Uuid c = Uuid::random();
    // The second wins the first fold, the third wins the second fold.
    const ActiveWorkItem one = item("k", 1000, {cites(a)});
    const ActiveWorkItem two = item("k", 1000, {cites(a), cites(b)});
    const ActiveWorkItem three = item("k", 1000, {cites(a), cites(b), cites(c)});
    const ActiveWorkItem other = item("other", 1000, {cites(a)});
    const Policy::Resolution r = Policy::collapse({one, other, two, three});
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].id, three.id);
    EXPECT_EQ(r.items[1].id, other.id);
    for (const Uuid& id : {one.id, two.id, three.id}) EXPECT_EQ(r.itemIDAliases.at(id), three.id);
    EXPECT_EQ(r.itemIDAliases.at(other.id), other.id);
    EXPECT_TRUE(Policy::collapse(std::vector<ActiveWorkItem>{}).items.empty());
}

TEST(DuplicateCollapse, DifferentKeysAreNeverMerged) {
    const Uuid a = Uuid::random();
    ActiveWorkItem x = item("release-2", 1000, {cites(a)});
    ActiveWorkItem y = item("release-2-0", 1000, {cites(a)});
    y.title = x.title;
    EXPECT_EQ(Policy::collapse({x, y}).items, (std::vector<ActiveWorkItem>{x, y}));
}

TEST(DuplicatePreferred, TieBreakTable) {
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    struct Case {
        std::string name;
        ActiveWorkItem kept;
        ActiveWorkItem newcomer;
        bool newcomerWins;
    };
    auto with = [](ActiveWorkItem i, double confidence, std::string milestone) {
        i.confidence = confidence;
        i.currentMilestone = std::move(milestone);
        return i;
    };
    const std::vector<Case> cases{
        {"kept cites a superset", item("k", 1000, {cites(a), cites(b)}), item("k", 9000, {cites(a)}), false},
        {"disjoint sets: later activity", item("k", 1000, {cites(a)}), item("k", 2000, {cites(b)}), true},
        {"equal sets: later activity", item("k", 2000, {cites(a)}), item("k", 1000, {cites(a)}), false},
        {"equal times: more entries", item("k", 1000, {cites(a)}), item("k", 1000, {cites(a), cites(a)}), true},
        {"equal counts: higher confidence", with(item("k", 1000, {cites(a)}), 0.4, "m"),
         with(item("k", 1000, {cites(a)}), 0.6, "m"), true},
        {"equal confidence: longer milestone", with(item("k", 1000, {cites(a)}), 0.5, "短"),
         with(item("k", 1000, {cites(a)}), 0.5, "长一些"), true},
        {"all equal: first wins", with(item("k", 1000, {cites(a)}), 0.5, "同样"),
         with(item("k", 1000, {cites(a)}), 0.5, "一样"), false},
    };
    for (const Case& c : cases) {
        const ActiveWorkItem& winner = Policy::preferred(c.kept, c.newcomer);
        EXPECT_EQ(winner.id, c.newcomerWins ? c.newcomer.id : c.kept.id) << c.name;
    }
}

TEST(DuplicateMerge, DecisionsAndOptionalFields) {
    ActiveWorkItem kept = item("k", 1000);
    ActiveWorkItem newcomer = item("k", 2000);  // preferred: later activity
    kept.blocker = "kept blocker";
    newcomer.blocker = "preferred blocker";
    kept.attention = ActiveWorkAttention{true, ActiveWorkAttention::Origin::user, "later", at(600)};
    newcomer.attention = ActiveWorkAttention{false, ActiveWorkAttention::Origin::automatic, "earlier", at(500)};
    ActiveWorkGrouping g1;
    g1.parentKey = "p1";
    g1.decidedAt = at(700);
    ActiveWorkGrouping g2 = g1;
    g2.parentKey = "p2";
    kept.grouping = g1;
    newcomer.grouping = g2;  // equal times: the kept one's
    const WorkContextTarget t1 = WorkContextTarget::make(WorkContextTargetKind::webPage, "a", "https://a", {}, {}, {}, at(1));
    const WorkContextTarget t2 = WorkContextTarget::make(WorkContextTargetKind::webPage, "b", "https://b", {}, {}, {}, at(1));
    kept.contextTargets = std::vector<WorkContextTarget>{t1, t2};
    newcomer.contextTargets = std::vector<WorkContextTarget>{t2};

    const ActiveWorkItem merged = Policy::merge(kept, newcomer);
    EXPECT_EQ(merged.id, newcomer.id);
    EXPECT_EQ(merged.blocker, "preferred blocker");
    EXPECT_EQ(merged.attention->reason, "later");
    EXPECT_EQ(merged.grouping->parentKey, "p1");
    EXPECT_EQ(merged.contextTargets, (std::vector<WorkContextTarget>{t2, t1}));
    EXPECT_EQ(Policy::merge(item("k"), item("k")).contextTargets, std::vector<WorkContextTarget>{});
}

TEST(DuplicateSnapshot, UnchangedWithoutRepeatsAndSuggestionFollowsSurvivor) {
    const Uuid m = Uuid::random();
    ActiveWorkSnapshot plain = snapshot({item("a"), item("b")});
    plain.sourceMemoryIDs = {m, m};  // kept: nothing was collapsed
    EXPECT_EQ(Policy::collapse(plain), plain);

    const ActiveWorkItem first = item("a", 1000);
    const ActiveWorkItem second = item("a", 2000);
    const ActiveWorkItem other = item("b");
    ActiveWorkSnapshot repeated = snapshot({first, other, second});
    repeated.sourceMemoryIDs = {m, m};
    repeated.suggestion = suggestion({first.id, second.id, Uuid::random(), other.id});
    const ActiveWorkSnapshot collapsed = Policy::collapse(repeated);
    ASSERT_EQ(collapsed.workItems.size(), 2u);
    EXPECT_EQ(collapsed.workItems[0].id, second.id);
    EXPECT_EQ(collapsed.sourceMemoryIDs, std::vector<Uuid>{m});
    EXPECT_EQ(collapsed.suggestion->relatedWorkItemIDs, (std::vector<Uuid>{second.id, other.id}));
    EXPECT_EQ(collapsed.generatedAt, repeated.generatedAt);
}

TEST(Lifecycle, OnlyLegacyStatusesChangeAndTimeDoesNot) {
    using S = ActiveWorkItemStatus;
    for (const auto& [status, projected] : std::vector<std::pair<S, S>>{{S::progressing, S::progressing},
                                                                         {S::waiting, S::waiting},
                                                                         {S::atRisk, S::atRisk},
                                                                         {S::shelved, S::shelved},
                                                                         {S::toResume, S::progressing},
                                                                         {S::paused, S::progressing}}) {
        EXPECT_EQ(ActiveWorkLifecyclePolicy::projectedStatus(status, at(0), at(100'000'000)), projected);
    }
    std::vector<ActiveWorkItem> items;
    for (S s : {S::progressing, S::waiting, S::atRisk, S::shelved}) {
        items.push_back(item("k" + std::to_string(items.size()), 0));
        items.back().status = s;
    }
    ActiveWorkSnapshot current = snapshot(items, 100);
    current.sourceMemoryIDs = {Uuid::random()};
    current.sourceMemoryIDs.push_back(current.sourceMemoryIDs[0]);
    EXPECT_EQ(ActiveWorkLifecyclePolicy::applyingTimeTransitions(current, at(99'999)), current);

    current.workItems[1].status = S::paused;
    const ActiveWorkSnapshot moved = ActiveWorkLifecyclePolicy::applyingTimeTransitions(current, at(99'999));
    EXPECT_EQ(moved.workItems[1].status, S::progressing);
    EXPECT_EQ(moved.workItems[2].status, S::atRisk);
    EXPECT_EQ(moved.generatedAt, at(99'999));
    EXPECT_EQ(moved.sourceMemoryIDs.size(), 1u);
}
