#include <algorithm>

#include "PanelHarness.h"

namespace ambrel::testing {
namespace {

const std::string refusal = "事项状态已有新的修改，请查看最新状态后再操作。";

class OrganizationActions : public PanelHarness {
protected:
    std::vector<ActiveWorkItem> items{workItem("alpha"), workItem("beta")};

    void startListed() {
        store.saveSnapshot(snapshotOf(items));
        start(false);
    }
    const AmbrelPanelState& state() const { return model->state(); }
    static std::vector<std::string> keys(const std::vector<ActiveWorkItem>& list) {
        std::vector<std::string> out;
        for (const ActiveWorkItem& item : list) out.push_back(item.stableKey);
        return out;
    }
    const ActiveWorkItem& organised(const std::string& key) const {
        return *std::ranges::find_if(state().allOrganizationItems,
                                     [&](const ActiveWorkItem& i) { return i.stableKey == key; });
    }
};

TEST_F(OrganizationActions, ShelvingCommitsThroughTheStoreAndUndoPutsItBack) {
    startListed();
    model->showWorkRadar();  // holds the listed items in place
    const int notified = historyNotifications;
    model->setShelved(true, items[0]);
    run();
    EXPECT_EQ(state().organizationMessage, "已整理 1 件事项");
    EXPECT_TRUE(state().canUndoOrganization);
    EXPECT_EQ(historyNotifications, notified + 1);
    ASSERT_TRUE(stored().itemAttentionByStableKey.contains("alpha"));
    EXPECT_TRUE(stored().itemAttentionByStableKey.at("alpha").isShelved);
    EXPECT_EQ(model->presentationState().itemAttentionByStableKey, stored().itemAttentionByStableKey);
    EXPECT_TRUE(organised("alpha").isShelved());
    // Released from the radar's hold, so it moves to the shelved list at once.
    EXPECT_EQ(keys(model->shelvedItems()), std::vector<std::string>{"alpha"});
    EXPECT_EQ(keys(model->radarItems()), std::vector<std::string>{"beta"});

    model->undoOrganization();
    run();
    EXPECT_EQ(state().organizationMessage, "已撤销整理");
    EXPECT_FALSE(state().canUndoOrganization);
    EXPECT_FALSE(organised("alpha").isShelved());
    EXPECT_FALSE(stored().itemAttentionByStableKey.at("alpha").isShelved);
    EXPECT_EQ(model->presentationState().itemAttentionByStableKey, stored().itemAttentionByStableKey);

    model->undoOrganization();  // nothing recorded any more
    run();
    EXPECT_EQ(state().organizationMessage, "已撤销整理");
}

TEST_F(OrganizationActions, GroupingNamesTheParentInItsReason) {
    startListed();
    model->groupItem(items[0], items[1]);
    run();
    const AmbrelPresentationState saved = stored();
    ASSERT_TRUE(saved.itemGroupingByStableKey.contains("alpha"));
    const ActiveWorkGrouping& grouping = saved.itemGroupingByStableKey.at("alpha");
    EXPECT_EQ(grouping.parentKey, "beta");
    EXPECT_EQ(grouping.reason, "你将这一步归入了「Title beta」");
    EXPECT_EQ(keys(state().workItems), std::vector<std::string>{"beta"});
}

TEST_F(OrganizationActions, ARefusedCommitIsShownWithItsPrefixAndChangesNothing) {
    start(false);  // no snapshot stored: nothing to organise
    const int notified = historyNotifications;
    model->setShelved(true, items[0]);
    run();
    EXPECT_EQ(state().organizationMessage, "整理未保存：" + refusal);
    EXPECT_FALSE(state().canUndoOrganization);
    EXPECT_TRUE(stored().itemAttentionByStableKey.empty());
    EXPECT_EQ(historyNotifications, notified);
    model->performOrganization({});  // an empty list does nothing
    run();
    EXPECT_EQ(state().organizationMessage, "整理未保存：" + refusal);
}

TEST_F(OrganizationActions, ASavedCommitWhoseReloadFailsSaysItWasSavedAndStaysUndoable) {
    startListed();
    store.failLoadsAfterOrganization = true;
    model->setShelved(true, items[0]);
    run();
    ASSERT_TRUE(state().organizationMessage);
    EXPECT_EQ(*state().organizationMessage,
              std::string(AmbrelPrototypeModel::organizationReloadFailedPrefix) + "snapshot unreadable");
    EXPECT_FALSE(state().organizationMessage->starts_with("整理未保存："));
    EXPECT_TRUE(state().canUndoOrganization);
    EXPECT_TRUE(stored().itemAttentionByStableKey.at("alpha").isShelved);

    store.failSnapshotLoads = false;
    store.failLoadsAfterOrganization = false;
    model->undoOrganization();
    run();
    EXPECT_EQ(state().organizationMessage, "已撤销整理");
    EXPECT_FALSE(organised("alpha").isShelved());
}

TEST_F(OrganizationActions, TwoQuickUndosSendTheSameChangeAndTheStoreRefusesTheSecond) {
    startListed();
    model->setShelved(true, items[0]);
    run();
    model->undoOrganization();
    model->undoOrganization();
    run();
    EXPECT_EQ(state().organizationMessage, "无法撤销：" + refusal);
    EXPECT_FALSE(state().canUndoOrganization);
    EXPECT_FALSE(stored().itemAttentionByStableKey.at("alpha").isShelved);
}

TEST_F(OrganizationActions, CommitsWaitForEarlierPresentationWrites) {
    startListed();
    // A radar completion's write is queued first; the commit after it must not overtake it.
    model->applyDisposition(ActiveWorkItemDispositionKind::completed, items[1]);
    model->setShelved(true, items[0]);
    run();
    EXPECT_TRUE(stored().itemDispositionsByStableKey.contains("beta"));
    EXPECT_TRUE(stored().itemAttentionByStableKey.at("alpha").isShelved);
    EXPECT_TRUE(model->presentationState().itemDispositionsByStableKey.contains("beta"));
    EXPECT_TRUE(model->isPresentationChainIdle());
}

// A correction whose save failed stays staged; an organisation commit made
// later lands after it, so the staged one never overwrites the newer decision.
TEST_F(OrganizationActions, AStaleStagedCorrectionDoesNotOverrideANewerSavedDecision) {
    startListed();
    store.failSaves = true;
    model->correctStatus(ActiveWorkItemStatus::waiting, items[1]);
    run();
    store.failSaves = false;
    ASSERT_FALSE(stored().itemStatusCorrectionsByStableKey.contains("beta"));

    model->setShelved(true, organised("beta"));
    run();
    clock.advance(5);
    model->correctStatus(ActiveWorkItemStatus::atRisk, organised("beta"));  // resumes with a status
    run();
    ASSERT_TRUE(stored().itemStatusCorrectionsByStableKey.contains("beta"));
    EXPECT_EQ(stored().itemStatusCorrectionsByStableKey.at("beta").status, ActiveWorkItemStatus::atRisk);

    model->restoreAutomaticStatus(items[0]);  // any later write
    run();
    EXPECT_EQ(stored().itemStatusCorrectionsByStableKey.at("beta").status, ActiveWorkItemStatus::atRisk);
    EXPECT_EQ(model->presentationState().itemStatusCorrectionsByStableKey.at("beta").status,
              ActiveWorkItemStatus::atRisk);
    EXPECT_EQ(model->stagedPresentationChangeCount(), 0u);
}

}  // namespace
}  // namespace ambrel::testing
