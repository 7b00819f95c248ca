#include <gtest/gtest.h>

#include "QuenbyCore/activework/inference/ActiveWorkInferenceCommit.h"
#include "QuenbyCore/activework/store/StoreFixture.h"
#include "QuenbyCore/connectors/ConnectorContext.h"

using namespace quenby;
using namespace quenby::testing;
using Commit = ActiveWorkInferenceCommit;

namespace {

using ActiveWorkInferenceCommitTest = StoreTest;

ActiveWorkIncrementalRequest requestOver(const std::optional<ActiveWorkSnapshot>& previous,
                                         const AmbrelPresentationState& presentation) {
    ActiveWorkIncrementalRequest request;
    request.plan = ActiveWorkIncrementalPolicy::plan({}, previous, presentation, at(9500));
    request.prompt = "提示";
    request.shouldCall = true;
    return request;
}

ActiveWorkInferenceResult reply(std::vector<ActiveWorkItem> items, int64_t generated = 9600) {
    ActiveWorkInferenceResult result;
    result.snapshot = snapshot(std::move(items), generated);
    return result;
}

template <typename F>
std::optional<ActiveWorkIncrementalError::Case> errorOf(F&& f) {
    try {
        f();
    } catch (const ActiveWorkIncrementalError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

}  // namespace

TEST_F(ActiveWorkInferenceCommitTest, ProjectionWritesOnlyOnChangeAndRefusesAStaleView) {
    const ActiveWorkSnapshot stored = snapshot({item("a", 9000)});
    store.saveSnapshot(stored);
    const ActiveWorkSnapshot expected = *store.loadSnapshot();
    const int before = posted;
    const auto first = Commit::projectSnapshot(store, expected, at(9100));
    const auto second = Commit::projectSnapshot(store, expected, at(9100));
    EXPECT_EQ(posted, before);  // nothing changed, nothing written
    EXPECT_EQ(first.snapshot, expected);
    EXPECT_TRUE(first.changes.empty());
    EXPECT_NE(first.commitID, second.commitID);

    ActiveWorkSnapshot other = expected;
    other.workItems[0].title = "另一个标题";
    EXPECT_EQ(errorOf([&] { Commit::projectSnapshot(store, other, at(9100)); }),
              ActiveWorkIncrementalError::Case::staleSnapshot);
    EXPECT_EQ(posted, before);
}

TEST_F(ActiveWorkInferenceCommitTest, ACommitLandsOnlyOnTheSnapshotItWasPlannedAgainst) {
    // Planned with no snapshot: refused once one appeared meanwhile.
    const auto fresh = requestOver(std::nullopt, {});
    store.saveSnapshot(snapshot({item("a")}));
    const auto stored = *store.loadSnapshot();
    EXPECT_EQ(errorOf([&] { Commit::commitInference(store, reply({item("b")}), fresh, std::nullopt); }),
              ActiveWorkIncrementalError::Case::staleSnapshot);
    EXPECT_EQ(*store.loadSnapshot(), stored);

    const auto planned = requestOver(stored, {});
    const auto result = Commit::commitInference(store, reply({item("b")}), planned, std::nullopt);
    ASSERT_EQ(result.snapshot.workItems.size(), 1u);
    EXPECT_EQ(result.snapshot.workItems[0].stableKey, "b");
    ASSERT_TRUE(result.snapshot.inferenceCoverage);
    EXPECT_EQ(result.snapshot.inferenceCoverage->generation, 1);
    EXPECT_EQ(result.snapshot, *store.loadSnapshot());
    // The same request again is planned against a snapshot that is gone.
    EXPECT_EQ(errorOf([&] { Commit::commitInference(store, reply({item("c")}), planned, std::nullopt); }),
              ActiveWorkIncrementalError::Case::staleSnapshot);
}

TEST_F(ActiveWorkInferenceCommitTest, FeedbackGivenWhileTheAgentRanKeepsThePlansFingerprint) {
    store.saveSnapshot(snapshot({item("a")}));
    const auto stored = *store.loadSnapshot();
    const auto request = requestOver(stored, store.loadPresentationState());

    // The user answers while the agent runs.
    AmbrelPresentationState answered = store.loadPresentationState();
    answered.itemDispositionsByStableKey["a"] =
        disposition(stored.workItems[0], ActiveWorkItemDispositionKind::notAnItem, 9550, 9550);
    store.savePresentationState(answered);

    const auto result = Commit::commitInference(store, reply({stored.workItems[0]}), request, std::nullopt);
    EXPECT_EQ(result.snapshot.inferenceCoverage->feedbackFingerprint, request.plan.feedbackFingerprint);
    EXPECT_NE(ActiveWorkIncrementalPolicy::feedbackFingerprint(store.loadPresentationState()),
              request.plan.feedbackFingerprint);
    EXPECT_TRUE(store.loadPresentationState().itemDispositionsByStableKey.contains("a"));  // not reverted

    // Without new feedback the coverage takes the saved state's fingerprint.
    const auto next = requestOver(result.snapshot, store.loadPresentationState());
    const auto settled = Commit::commitInference(store, reply({stored.workItems[0]}), next, std::nullopt);
    EXPECT_EQ(settled.snapshot.inferenceCoverage->feedbackFingerprint,
              ActiveWorkIncrementalPolicy::feedbackFingerprint(store.loadPresentationState()));
}

TEST(ActiveWorkInferenceMigrationTest, DecisionsFollowRenamedItemsAndTheLaterOneWins) {
    const ActiveWorkItem oldA = item("a");
    const ActiveWorkItem oldC = item("c");
    ActiveWorkItem b = item("b");
    b.title = "新标题";
    AmbrelPresentationState p;
    p.itemDispositionsByStableKey["a"] = disposition(oldA, ActiveWorkItemDispositionKind::notAnItem, 100, 100);
    p.itemDispositionsByStableKey["c"] = disposition(oldC, ActiveWorkItemDispositionKind::completed, 200, 200);
    p.itemStatusCorrectionsByStableKey["a"] = correction(oldA, ActiveWorkItemStatus::waiting, 100, 100);
    p.completedItemSnapshotsByStableKey["a"] = oldA;
    p.completedItemSnapshotsByStableKey["gone"] = item("gone");

    const auto migrated = Commit::migratedPresentationState(p, {{"a", "b"}, {"c", "b"}, {"gone", "missing"}}, {b});
    ASSERT_TRUE(migrated.itemDispositionsByStableKey.contains("b"));
    const auto& d = migrated.itemDispositionsByStableKey.at("b");
    EXPECT_EQ(d.kind, ActiveWorkItemDispositionKind::completed);  // created later
    EXPECT_EQ(d.stableKey, "b");
    EXPECT_EQ(d.itemID, b.id);
    EXPECT_EQ(d.title, "新标题");
    EXPECT_FALSE(migrated.itemDispositionsByStableKey.contains("a"));
    EXPECT_EQ(migrated.itemStatusCorrectionsByStableKey.at("b").itemID, b.id);
    EXPECT_EQ(migrated.completedItemSnapshotsByStableKey.at("b").stableKey, "b");
    EXPECT_EQ(migrated.completedItemSnapshotsByStableKey.at("b").title, "新标题");
    EXPECT_TRUE(migrated.completedItemSnapshotsByStableKey.contains("gone"));  // no item under the new key
}

TEST_F(ActiveWorkInferenceCommitTest, RestoredItemComesFirstOnce) {
    EXPECT_FALSE(Commit::restoreItemInSnapshot(store, item("x")));
    store.saveSnapshot(snapshot({item("a")}));
    const auto restored = Commit::restoreItemInSnapshot(store, item("x"));
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->workItems.size(), 2u);
    EXPECT_EQ(restored->workItems[0].stableKey, "x");
    const int before = posted;
    EXPECT_EQ(Commit::restoreItemInSnapshot(store, item("x")), restored);
    EXPECT_EQ(posted, before);
}

namespace {

// A store whose snapshot file is removed by someone else right after each
// inference-state write, before the commit reads it back.
class VanishingStore : public ActiveWorkStore {
public:
    using ActiveWorkStore::ActiveWorkStore;
    void saveInferenceState(const ActiveWorkSnapshot& snapshot, const AmbrelPresentationState& presentation,
                            const Aliases& aliases) override {
        ActiveWorkStore::saveInferenceState(snapshot, presentation, aliases);
        std::filesystem::remove(snapshotURL());
    }
};

}  // namespace

TEST_F(ActiveWorkInferenceCommitTest, ACommitWhoseReadBackFindsNoFileStillCountsAsCommitted) {
    NotificationCenter ownCenter;  // the fixture's center checks its own folder
    VanishingStore vanishing(dir.path() / "vanishing", clock, ownCenter);
    vanishing.saveSnapshot(snapshot({item("a")}));
    const auto stored = *vanishing.loadSnapshot();
    const auto result = Commit::commitInference(vanishing, reply({item("b")}), requestOver(stored, {}), std::nullopt);
    ASSERT_EQ(result.snapshot.workItems.size(), 1u);
    EXPECT_EQ(result.snapshot.workItems[0].stableKey, "b");  // the snapshot that was written
    ASSERT_TRUE(result.snapshot.inferenceCoverage);
    EXPECT_TRUE(result.readBackFailure.has_value());
    EXPECT_FALSE(result.changes.empty());
}

TEST_F(ActiveWorkInferenceCommitTest, AReplyToAStaleSuiteAppendixIsRefusedBeforeAnyWrite) {
    // A suite state shared with "agent" whose appendix the request carried.
    const ConnectorStore connectors(dir / "connectors");
    ConnectorState state;
    state.account = ConnectorAccount{"acc", "n", "t", "a"};
    state.selection.includeTasks = true;
    state.authorizedAgentID = "agent";
    ConnectorRecord task;
    task.id = "t";
    task.kind = ConnectorRecordKind::task;
    state.snapshot = ConnectorSnapshot{clock.now().addingSeconds(-60), clock.now(), clock.now(), {task}, {}};
    connectors.save(state);
    const ConnectorContext context = ConnectorContext::load(connectors, "agent", clock.now());
    ASSERT_TRUE(context.authorization);

    store.saveSnapshot(snapshot({item("a")}));
    const auto stored = *store.loadSnapshot();
    auto request = requestOver(stored, {});
    request.context.connectorAuthorization = context.authorization;

    // The same selection saved again meanwhile: the reply is refused.
    state.authorizationRevision = Uuid::random();
    connectors.save(state);
    const int before = posted;
    try {
        Commit::commitInference(store, reply({item("b")}), request, std::nullopt, clock);
        ADD_FAILURE() << "committed";
    } catch (const ConnectorError& e) {
        EXPECT_EQ(e.errorCase(), ConnectorError::Case::staleOperation);
    }
    EXPECT_EQ(posted, before);
    EXPECT_EQ(*store.loadSnapshot(), stored);

    // A request whose appendix is still current commits.
    request.context.connectorAuthorization = ConnectorContext::load(connectors, "agent", clock.now()).authorization;
    const auto result = Commit::commitInference(store, reply({item("b")}), request, std::nullopt, clock);
    EXPECT_EQ(result.snapshot.workItems.at(0).stableKey, "b");

    // ... but not once the clock passes its expiry.
    auto later = requestOver(*store.loadSnapshot(), {});
    later.context.connectorAuthorization = request.context.connectorAuthorization;
    clock.advance(1800);
    EXPECT_THROW(Commit::commitInference(store, reply({item("c")}), later, std::nullopt, clock), ConnectorError);
}
