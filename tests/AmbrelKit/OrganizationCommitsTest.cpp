// The panel's organisation commits on their own: the real store in a
// temporary folder and the write chain, on a manual scheduler.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelOrganizationCommits.h"
#include "AmbrelKit/model/AmbrelPresentationWriteChain.h"
#include "PanelHarness.h"

namespace ambrel::testing {
namespace {

using Action = ActiveWorkOrganizationAction;
using Outcome = AmbrelOrganizationCommits::Outcome;

Action shelving(const std::string& key) {
    return Action(key, Action::Kind::shelve, std::nullopt, ActiveWorkGrouping::Kind::step, "shelved", std::nullopt,
                  std::nullopt, std::nullopt);
}

struct OrganizationCommits : ::testing::Test {
    TempDir dir;
    ManualClock clock{at(kNow)};
    ManualScheduler main{clock};
    NotificationCenter center;
    PanelStore store{dir / "ambrel", clock, center};
    AmbrelPresentationWriteChain writes{main, main, store, {}};
    AmbrelOrganizationCommits commits{writes, store, clock};
    std::vector<Outcome> outcomes;

    void SetUp() override { store.saveSnapshot(snapshotOf({workItem("alpha"), workItem("beta")})); }
    AmbrelOrganizationCommits::Done record() {
        return [this](const Outcome& outcome) { outcomes.push_back(outcome); };
    }
    bool shelvedInStore(const std::string& key) const {
        const auto attention = store.loadPresentationState().itemAttentionByStableKey;
        return attention.contains(key) && attention.at(key).isShelved;
    }
    bool shelvedInWorkingCopy(const std::string& key) const {
        const auto& attention = writes.state().itemAttentionByStableKey;
        return attention.contains(key) && attention.at(key).isShelved;
    }
};

TEST_F(OrganizationCommits, ACommitIsStoredReadBackAndUndoneOnce) {
    EXPECT_FALSE(commits.canUndo());
    commits.undo(record());  // nothing to undo: no turn is taken
    EXPECT_TRUE(writes.isIdle());

    commits.perform({shelving("alpha")}, record());
    main.runAll();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].error);
    ASSERT_TRUE(outcomes[0].snapshot);
    EXPECT_FALSE(outcomes[0].reloadError);
    EXPECT_TRUE(shelvedInStore("alpha") && shelvedInWorkingCopy("alpha"));
    EXPECT_TRUE(commits.canUndo());

    commits.undo(record());
    main.runAll();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_FALSE(outcomes[1].error);
    EXPECT_FALSE(shelvedInStore("alpha") || shelvedInWorkingCopy("alpha"));
    EXPECT_FALSE(commits.canUndo());
}

TEST_F(OrganizationCommits, AnUnreadableListAfterTheCommitKeepsTheChangeAndItsUndo) {
    store.failLoadsAfterOrganization = true;
    commits.perform({shelving("beta")}, record());
    main.runAll();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].error);
    EXPECT_FALSE(outcomes[0].snapshot);
    EXPECT_EQ(outcomes[0].reloadError, "snapshot unreadable");
    EXPECT_TRUE(commits.canUndo());
    EXPECT_TRUE(shelvedInWorkingCopy("beta"));
}

TEST_F(OrganizationCommits, TheWorkingCopyFollowsTheCommitWhenTheStateCannotBeReadBack) {
    // Presentation reads fail after the commit: the working copy takes the change from the commit itself.
    store.failPresentationLoads = true;
    commits.perform({shelving("alpha")}, record());
    main.runAll();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].error);
    EXPECT_TRUE(shelvedInWorkingCopy("alpha"));

    commits.undo(record());
    main.runAll();
    EXPECT_FALSE(shelvedInWorkingCopy("alpha"));
    store.failPresentationLoads = false;
    EXPECT_FALSE(shelvedInStore("alpha"));
}

TEST_F(OrganizationCommits, ARefusedUndoKeepsTheChangeAndAPressedTwiceUndoIsRefused) {
    commits.perform({shelving("alpha")}, record());
    main.runAll();
    // The other side changes the item after the panel's commit: its undo is refused and stays offered.
    store.applyOrganizationFeedback({Action("alpha", Action::Kind::follow, std::nullopt, ActiveWorkGrouping::Kind::step,
                                            "followed", std::nullopt, std::nullopt, std::nullopt)},
                                    at(kNow + 1));
    commits.undo(record());
    main.runAll();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[1].error);
    EXPECT_TRUE(commits.canUndo());

    commits.perform({shelving("beta")}, record());
    main.runAll();
    commits.undo(record());
    commits.undo(record());  // the same change again, taken back by the first
    main.runAll();
    ASSERT_EQ(outcomes.size(), 5u);
    EXPECT_FALSE(outcomes[3].error);
    EXPECT_TRUE(outcomes[4].error);
    EXPECT_FALSE(commits.canUndo());
}

}  // namespace
}  // namespace ambrel::testing
