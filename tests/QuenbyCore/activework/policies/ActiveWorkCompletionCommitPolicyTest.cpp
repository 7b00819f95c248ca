#include <gtest/gtest.h>

#include "PolicyFixtures.h"
#include "QuenbyCore/activework/ActiveWorkCompletionCommitPolicy.h"

using namespace quenby;
using namespace quenby::testing;
using Policy = ActiveWorkCompletionCommitPolicy;
using S = ActiveWorkItemStatus;
using DK = ActiveWorkItemDispositionKind;
using EK = ActiveWorkStateEvidenceKind;

namespace {

constexpr int64_t kGenerated = 20'000;

// A completion whose evidence window is [start, end].
ActiveWorkItem completion(std::string key, int64_t start, int64_t end, EK kind = EK::completed) {
    ActiveWorkItem i = item(std::move(key), end);
    i.stateEvidence = stateEvidence(kind, Uuid::random(), start, end);
    return i;
}

ActiveWorkInferenceResult resultWith(std::vector<ActiveWorkItem> items, std::vector<ActiveWorkItem> completions) {
    ActiveWorkInferenceResult r;
    r.snapshot = snapshot(std::move(items), kGenerated);
    r.inferredCompletions = std::move(completions);
    return r;
}

}  // namespace

TEST(CompletionCommit, CompletionWithoutPriorDecisionRecordsAnAutomaticDisposition) {
    const ActiveWorkItem other = item("other");
    const ActiveWorkItem done = completion("done", 1000, 1600);
    const auto out = Policy::apply(resultWith({other}, {done}), std::nullopt, {});
    EXPECT_EQ(out.snapshot.workItems, std::vector<ActiveWorkItem>{other});
    ActiveWorkItemDisposition expected;
    expected.stableKey = "done";
    expected.itemID = done.id;
    expected.title = done.title;
    expected.kind = DK::completed;
    expected.createdAt = at(kGenerated);
    expected.evidenceCutoffAt = at(1600);
    EXPECT_EQ(out.presentation.itemDispositionsByStableKey, (std::map<std::string, ActiveWorkItemDisposition>{{"done", expected}}));
    EXPECT_EQ(out.presentation.completedItemSnapshotsByStableKey.at("done"), done);
}

TEST(CompletionCommit, StatusCorrectionHorizonTable) {
    struct Case {
        std::string name;
        S corrected;
        int64_t correctedAt;
        int64_t evidenceEnd;
        bool withPrevious;
        bool completed;
        S listedStatus;
    };
    const std::vector<Case> cases{
        {"correction after the evidence", S::waiting, 2000, 1600, true, false, S::waiting},
        {"correction at the evidence end wins", S::waiting, 1600, 1600, true, false, S::waiting},
        {"evidence one second later completes", S::waiting, 1600, 1601, true, true, S::waiting},
        {"paused correction lists progressing", S::paused, 2000, 1600, true, false, S::progressing},
        {"without previous the completion itself is listed", S::atRisk, 2000, 1600, false, false, S::atRisk},
    };
    for (const Case& c : cases) {
        const ActiveWorkItem done = completion("done", 1000, c.evidenceEnd);
        ActiveWorkItem earlier = item("done", 900);
        earlier.title = "上一版";
        AmbrelPresentationState p;
        p.itemStatusCorrectionsByStableKey["done"] = correction(done, c.corrected, c.correctedAt, 500);
        const std::optional<ActiveWorkSnapshot> previous =
            c.withPrevious ? std::optional(snapshot({item("x"), earlier})) : std::nullopt;
        const auto out = Policy::apply(resultWith({}, {done}), previous, p);
        EXPECT_EQ(out.presentation.itemDispositionsByStableKey.contains("done"), c.completed) << c.name;
        EXPECT_EQ(out.presentation.completedItemSnapshotsByStableKey.contains("done"), c.completed) << c.name;
        if (c.completed) {
            EXPECT_TRUE(out.snapshot.workItems.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(out.snapshot.workItems.size(), 1u) << c.name;
        EXPECT_EQ(out.snapshot.workItems[0].status, c.listedStatus) << c.name;
        EXPECT_EQ(out.snapshot.workItems[0].id, c.withPrevious ? earlier.id : done.id) << c.name;
    }
}

TEST(CompletionCommit, UserDispositionTable) {
    struct Case {
        std::string name;
        DK kind;
        int64_t decidedAt;
        int64_t evidenceStart;
        bool replaced;
    };
    const std::vector<Case> cases{
        {"not an item: ignored", DK::notAnItem, 500, 1000, false},
        {"user completed after the evidence began", DK::completed, 1200, 1000, false},
        {"evidence begins exactly at the user's completion", DK::completed, 1000, 1000, true},
        {"evidence begins after the user's completion", DK::completed, 900, 1000, true},
    };
    for (const Case& c : cases) {
        const ActiveWorkItem done = completion("done", c.evidenceStart, 1600);
        AmbrelPresentationState p;
        const ActiveWorkItemDisposition user = disposition(done, c.kind, c.decidedAt, c.decidedAt - 100);
        p.itemDispositionsByStableKey["done"] = user;
        p.completedItemSnapshotsByStableKey["done"] = item("done", 1);
        const auto out = Policy::apply(resultWith({}, {done}), std::nullopt, p);
        EXPECT_EQ(out.presentation.itemDispositionsByStableKey.at("done") != user, c.replaced) << c.name;
        EXPECT_EQ(out.presentation.completedItemSnapshotsByStableKey.at("done") == done, c.replaced) << c.name;
        if (c.replaced) {
            EXPECT_FALSE(out.presentation.itemDispositionsByStableKey.at("done").userIntent) << c.name;
        }
    }
}

TEST(CompletionCommit, RepeatedAndReopenedCompletions) {
    const ActiveWorkItem first = completion("done", 1000, 1600);
    const ActiveWorkItem second = completion("done", 1100, 1700);  // began before the first's record
    const ActiveWorkItem reopened = completion("back", 1000, 1600, EK::reopened);
    ActiveWorkItem noEvidence = item("none");
    const auto out = Policy::apply(resultWith({}, {first, second, reopened, noEvidence}), std::nullopt, {});
    EXPECT_EQ(out.presentation.itemDispositionsByStableKey.size(), 1u);
    EXPECT_EQ(out.presentation.itemDispositionsByStableKey.at("done").itemID, first.id);
    EXPECT_EQ(out.presentation.completedItemSnapshotsByStableKey.at("done"), first);
}

TEST(CompletionCommit, CorrectionNeverListsASecondItemOfOneKey) {
    const ActiveWorkItem listed = item("done", 900);
    const ActiveWorkItem done = completion("done", 1000, 1600);
    AmbrelPresentationState p;
    p.itemStatusCorrectionsByStableKey["done"] = correction(done, S::waiting, 2000, 500);
    const auto out = Policy::apply(resultWith({listed}, {done, done}), std::nullopt, p);
    ASSERT_EQ(out.snapshot.workItems.size(), 1u);
    EXPECT_EQ(out.snapshot.workItems[0].id, listed.id);
    EXPECT_TRUE(out.presentation.itemDispositionsByStableKey.empty());
}

TEST(CompletionCommit, EmptyCompletionsStillFilterTheSnapshot) {
    ActiveWorkItem hidden = item("hidden");
    ActiveWorkItem paused = item("paused");
    paused.status = S::paused;
    AmbrelPresentationState p;
    p.itemDispositionsByStableKey["hidden"] = disposition(hidden, DK::notAnItem, 1, 1);
    ActiveWorkInferenceResult r = resultWith({hidden, paused}, {});
    r.snapshot.sourceMemoryIDs = {Uuid::random()};
    const auto out = Policy::apply(r, std::nullopt, p);
    ASSERT_EQ(out.snapshot.workItems.size(), 1u);
    EXPECT_EQ(out.snapshot.workItems[0].status, S::progressing);
    EXPECT_EQ(out.snapshot.sourceMemoryIDs, r.snapshot.sourceMemoryIDs);
    EXPECT_EQ(out.presentation, p);
}
