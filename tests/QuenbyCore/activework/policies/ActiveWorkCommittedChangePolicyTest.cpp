#include <gtest/gtest.h>

#include "PolicyFixtures.h"
#include "QuenbyCore/activework/ActiveWorkCommittedChangePolicy.h"

using namespace quenby;
using namespace quenby::testing;
using Policy = ActiveWorkCommittedChangePolicy;
using Change = ActiveWorkCommittedChange;
using DK = ActiveWorkItemDispositionKind;

TEST(CommittedChangeKeys, CanonicalKeyWalk) {
    const std::map<std::string, std::string> aliases{{"a", "b"}, {"b", "c"}, {"x", "y"}, {"y", "x"}, {"s", "s"}, {"p", "q"}, {"q", "r"}, {"r", "q"}};
    EXPECT_EQ(Policy::canonicalKey("a", aliases), "c");
    EXPECT_EQ(Policy::canonicalKey("x", aliases), "x");  // the walk stops where the cycle closes
    EXPECT_EQ(Policy::canonicalKey("s", aliases), "s");
    EXPECT_EQ(Policy::canonicalKey("p", aliases), "q");
    EXPECT_EQ(Policy::canonicalKey("free", aliases), "free");
}

TEST(CommittedChangeDiscovered, OnlyItemsNewToTheUser) {
    const ActiveWorkItem kept = item("kept");
    ActiveWorkItem renamed = item("new-key");
    ActiveWorkItem sameID = item("other-key");
    const ActiveWorkItem dismissedBefore = item("dismissed");
    const ActiveWorkItem completedBefore = item("done-before");
    ActiveWorkItem shelved = item("shelved");
    shelved.attention = ActiveWorkAttention{true, ActiveWorkAttention::Origin::automatic, "", at(1)};
    ActiveWorkItem grouped = item("grouped");
    grouped.grouping = ActiveWorkGrouping{};
    grouped.grouping->parentKey = "kept";
    const ActiveWorkItem fresh = item("fresh");

    const ActiveWorkItem previousSameID = item("old-id-key");
    sameID.id = previousSameID.id;
    const ActiveWorkSnapshot previous = snapshot({kept, item("old-key"), previousSameID});
    AmbrelPresentationState before;
    before.itemDispositionsByStableKey["dismissed"] = disposition(dismissedBefore, DK::notAnItem, 1, 1);
    before.completedItemSnapshotsByStableKey["done-before"] = completedBefore;
    ActiveWorkInferenceResult result;
    result.stableKeyAliases = {{"old-key", "new-key"}};
    result.snapshot = snapshot({kept, renamed, sameID, dismissedBefore, completedBefore, shelved, grouped, fresh});

    EXPECT_EQ(Policy::changes(result, previous, before, result.snapshot, before),
              (std::vector<Change>{{"fresh", fresh.id, Change::Kind::discovered}}));
}

TEST(CommittedChangeDiscovered, NothingWithoutAComparablePreviousSnapshot) {
    ActiveWorkInferenceResult result;
    result.snapshot = snapshot({item("a"), item("b")});
    EXPECT_TRUE(Policy::changes(result, std::nullopt, {}, result.snapshot, {}).empty());
    ActiveWorkSnapshot older = snapshot({});
    older.schemaVersion = ActiveWorkSnapshot::currentSchemaVersion - 1;
    EXPECT_TRUE(Policy::changes(result, older, {}, result.snapshot, {}).empty());
    EXPECT_EQ(Policy::changes(result, snapshot({}), {}, result.snapshot, {}).size(), 2u);
}

TEST(CommittedChangeCompleted, ReportedOnlyWhenTheCommitRecordedThisCompletion) {
    const ActiveWorkItem done = item("done");
    ActiveWorkItem groupedItem = item("grouped-item");
    groupedItem.grouping = ActiveWorkGrouping{};
    groupedItem.grouping->parentKey = "parent";
    const ActiveWorkItem groupedStored = item("grouped-stored");
    const ActiveWorkItem decidedBefore = item("decided-before");
    const ActiveWorkItem otherID = item("other-id");
    const ActiveWorkItem notAnItem = item("not-an-item");
    const ActiveWorkItem stillListed = item("still-listed");

    AmbrelPresentationState before;
    ActiveWorkGrouping stored;
    stored.parentKey = "parent";
    before.itemGroupingByStableKey["grouped-stored"] = stored;
    before.itemDispositionsByStableKey["decided-before"] = disposition(decidedBefore, DK::completed, 1, 1);
    AmbrelPresentationState after = before;
    for (const ActiveWorkItem* i : std::initializer_list<const ActiveWorkItem*>{&done, &groupedItem, &groupedStored, &decidedBefore, &stillListed}) {
        after.itemDispositionsByStableKey[i->stableKey] = disposition(*i, DK::completed, 2, 2);
    }
    after.itemDispositionsByStableKey["other-id"] = disposition(item("other-id"), DK::completed, 2, 2);
    after.itemDispositionsByStableKey["not-an-item"] = disposition(notAnItem, DK::notAnItem, 2, 2);

    ActiveWorkInferenceResult result;
    result.snapshot = snapshot({stillListed});
    result.inferredCompletions = {done, groupedItem, groupedStored, decidedBefore, otherID, notAnItem, stillListed, done};
    const ActiveWorkSnapshot previous = snapshot({done, stillListed});
    EXPECT_EQ(Policy::changes(result, previous, before, result.snapshot, after),
              (std::vector<Change>{{"done", done.id, Change::Kind::completed}}));
}

TEST(CommittedChangeOrder, DiscoveredFirstAndOneChangePerKey) {
    const ActiveWorkItem fresh = item("fresh");
    const ActiveWorkItem done = item("done");
    ActiveWorkItem completedFresh = item("fresh");
    AmbrelPresentationState after;
    after.itemDispositionsByStableKey["done"] = disposition(done, DK::completed, 2, 2);
    ActiveWorkInferenceResult result;
    result.snapshot = snapshot({fresh});
    result.inferredCompletions = {done, completedFresh};
    EXPECT_EQ(Policy::changes(result, snapshot({done}), {}, result.snapshot, after),
              (std::vector<Change>{{"fresh", fresh.id, Change::Kind::discovered}, {"done", done.id, Change::Kind::completed}}));
}
