#include <algorithm>

#include "PanelHarness.h"

namespace ambrel::testing {
namespace {

using Kind = ActiveWorkItemDispositionKind;
using Event = AmbrelFieldEventKind;

class RadarItemActions : public PanelHarness {
protected:
    std::vector<ActiveWorkItem> items{workItem("alpha"), workItem("beta")};

    void startWith(std::vector<ActiveWorkItem> listed) {
        items = std::move(listed);
        store.saveSnapshot(snapshotOf(items));
        start(false);
    }
    void startListed() { startWith(items); }
    void advance(double seconds) {
        main.advance(seconds);
        run();
    }
    const AmbrelPanelState& state() const { return model->state(); }
    std::vector<std::string> listedKeys() const {
        std::vector<std::string> keys;
        for (const ActiveWorkItem& item : state().workItems) keys.push_back(item.stableKey);
        return keys;
    }
    std::vector<std::string> archivedKeys() const {
        std::vector<std::string> keys;
        for (const auto& entry : state().completedItems) keys.push_back(entry.id());
        return keys;
    }
    std::optional<Event> lastEvent() const {
        if (!state().visualEvent) return std::nullopt;
        return state().visualEvent->kind;
    }
};

TEST_F(RadarItemActions, CompletingAndDismissingLeaveTheListAtOnceAndAreSaved) {
    startListed();
    model->applyDisposition(Kind::completed, items[0]);
    // The screen changes before anything is written.
    EXPECT_EQ(listedKeys(), std::vector<std::string>{"beta"});
    EXPECT_EQ(archivedKeys(), std::vector<std::string>{"alpha"});
    EXPECT_EQ(lastEvent(), Event::completed);
    ASSERT_TRUE(state().pendingItemAction);
    EXPECT_EQ(state().pendingItemAction->disposition.userIntent, ActiveWorkItemUserIntent::completed);
    run();
    const auto event = state().visualEvent;

    model->applyDisposition(Kind::notAnItem, items[1]);
    EXPECT_EQ(listedKeys(), std::vector<std::string>{});
    EXPECT_EQ(archivedKeys(), std::vector<std::string>{"alpha"});  // no archive entry
    EXPECT_EQ(state().visualEvent, event);                         // and no event
    EXPECT_EQ(state().pendingItemAction->disposition.userIntent, ActiveWorkItemUserIntent::notImportant);
    run();
    const AmbrelPresentationState saved = stored();
    ASSERT_EQ(saved.itemDispositionsByStableKey.size(), 2u);
    EXPECT_EQ(saved.itemDispositionsByStableKey.at("alpha").kind, Kind::completed);
    EXPECT_EQ(saved.itemDispositionsByStableKey.at("beta").kind, Kind::notAnItem);
    EXPECT_TRUE(saved.completedItemSnapshotsByStableKey.contains("alpha"));
    EXPECT_FALSE(saved.completedItemSnapshotsByStableKey.contains("beta"));
}

TEST_F(RadarItemActions, UndoWindowLastsSevenSecondsAfterTheLatestAction) {
    startListed();
    model->applyDisposition(Kind::completed, items[0]);
    advance(3);
    model->applyDisposition(Kind::completed, items[1]);
    advance(6.5);  // 9.5 s after the first, 6.5 s after the second
    ASSERT_TRUE(state().pendingItemAction);
    EXPECT_EQ(state().pendingItemAction->item.stableKey, "beta");

    model->undoLastItemAction();  // reverts only the second
    run();
    EXPECT_EQ(listedKeys(), std::vector<std::string>{"beta"});
    EXPECT_EQ(lastEvent(), Event::restored);
    EXPECT_FALSE(state().pendingItemAction);
    EXPECT_FALSE(stored().itemDispositionsByStableKey.contains("beta"));
    EXPECT_FALSE(stored().completedItemSnapshotsByStableKey.contains("beta"));
    EXPECT_TRUE(stored().itemDispositionsByStableKey.contains("alpha"));

    model->applyDisposition(Kind::notAnItem, items[1]);
    advance(7);
    EXPECT_FALSE(state().pendingItemAction);  // the window ended
    const auto event = state().visualEvent;
    model->undoLastItemAction();
    run();
    EXPECT_EQ(listedKeys(), std::vector<std::string>{});
    EXPECT_EQ(state().visualEvent, event);
}

TEST_F(RadarItemActions, UndoingADismissalPublishesNoEvent) {
    startListed();
    model->applyDisposition(Kind::notAnItem, items[0]);
    const auto before = state().visualEvent;
    model->undoLastItemAction();
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(state().visualEvent, before);
}

TEST_F(RadarItemActions, UndoPutsBackTheDecisionTheItemHadBefore) {
    // An item completed earlier and reopened by newer activity is listed
    // again, with its earlier completion still stored.
    ActiveWorkItem reopened = workItem("alpha");
    const Uuid memory = Uuid::random();
    reopened.stateEvidence = ActiveWorkStateEvidence{.kind = ActiveWorkStateEvidence::Kind::reopened,
                                                     .memoryID = memory,
                                                     .quote = "picked it up again",
                                                     .windowStartedAt = at(kNow - 1200),
                                                     .windowEndedAt = at(kNow - 600)};
    reopened.evidence.push_back(ActiveWorkEvidence{.memoryID = memory,
                                                   .windowStartedAt = at(kNow - 1200),
                                                   .windowEndedAt = at(kNow - 600)});
    const ActiveWorkItemDisposition earlier{.stableKey = "alpha",
                                            .itemID = reopened.id,
                                            .title = reopened.title,
                                            .kind = Kind::completed,
                                            .createdAt = at(kNow - 3000),
                                            .evidenceCutoffAt = at(kNow - 3000),
                                            .userIntent = ActiveWorkItemUserIntent::completed};
    ActiveWorkItem completedThen = reopened;
    completedThen.title = "as it was completed";
    store.updatePresentationState([&](AmbrelPresentationState& s) {
        s.itemDispositionsByStableKey["alpha"] = earlier;
        s.completedItemSnapshotsByStableKey["alpha"] = completedThen;
        return true;
    });
    startWith({reopened, workItem("beta")});
    ASSERT_EQ(listedKeys(), (std::vector<std::string>{"alpha", "beta"}));

    model->applyDisposition(Kind::notAnItem, state().workItems[0]);
    run();
    EXPECT_FALSE(stored().completedItemSnapshotsByStableKey.contains("alpha"));
    model->undoLastItemAction();
    run();
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"alpha", "beta"}));
    for (const AmbrelPresentationState& s : {model->presentationState(), stored()}) {
        ASSERT_TRUE(s.itemDispositionsByStableKey.contains("alpha"));
        EXPECT_EQ(s.itemDispositionsByStableKey.at("alpha"), earlier);
        ASSERT_TRUE(s.completedItemSnapshotsByStableKey.contains("alpha"));
        EXPECT_EQ(s.completedItemSnapshotsByStableKey.at("alpha").title, "as it was completed");
    }
}

TEST_F(RadarItemActions, StatusCorrectionAndItsRemoval) {
    startListed();
    model->correctStatus(ActiveWorkItemStatus::waiting, items[0]);
    EXPECT_EQ(state().workItems[0].status, ActiveWorkItemStatus::waiting);
    EXPECT_FALSE(state().pendingItemAction);  // no undo offered
    run();
    ASSERT_TRUE(stored().itemStatusCorrectionsByStableKey.contains("alpha"));
    EXPECT_EQ(stored().itemStatusCorrectionsByStableKey.at("alpha").status, ActiveWorkItemStatus::waiting);

    model->restoreAutomaticStatus(items[0]);
    EXPECT_EQ(state().workItems[0].status, ActiveWorkItemStatus::progressing);
    run();
    EXPECT_FALSE(stored().itemStatusCorrectionsByStableKey.contains("alpha"));

    const int savesBefore = store.saves;
    model->restoreAutomaticStatus(items[1]);  // nothing to remove: saved again, nothing else changes
    run();
    EXPECT_EQ(store.saves, savesBefore + 1);
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"alpha", "beta"}));
}

TEST_F(RadarItemActions, ChoosingShelvedShelvesAndCorrectingAShelvedItemResumesIt) {
    startListed();
    model->correctStatus(ActiveWorkItemStatus::shelved, items[0]);
    run();
    EXPECT_FALSE(stored().itemStatusCorrectionsByStableKey.contains("alpha"));
    ASSERT_TRUE(stored().itemAttentionByStableKey.contains("alpha"));
    EXPECT_TRUE(stored().itemAttentionByStableKey.at("alpha").isShelved);
    EXPECT_EQ(stored().itemAttentionByStableKey.at("alpha").reason, "你已将这件事搁置");

    const auto shelved = std::ranges::find_if(state().allOrganizationItems,
                                              [](const ActiveWorkItem& i) { return i.stableKey == "alpha"; });
    ASSERT_NE(shelved, state().allOrganizationItems.end());
    model->correctStatus(ActiveWorkItemStatus::atRisk, *shelved);
    run();
    EXPECT_FALSE(stored().itemAttentionByStableKey.at("alpha").isShelved);
    EXPECT_EQ(stored().itemAttentionByStableKey.at("alpha").reason, "你已恢复关注并调整状态");
    ASSERT_TRUE(stored().itemStatusCorrectionsByStableKey.contains("alpha"));
    EXPECT_EQ(stored().itemStatusCorrectionsByStableKey.at("alpha").status, ActiveWorkItemStatus::atRisk);
    EXPECT_TRUE(state().canUndoOrganization);  // its own undo
}

TEST_F(RadarItemActions, RestoringACompletedItemPutsItBackInTheStoredSnapshotFirst) {
    startListed();
    model->applyDisposition(Kind::completed, items[0]);
    run();
    // A refresh dropped the completed item from the stored snapshot meanwhile.
    store.saveSnapshot(snapshotOf({items[1]}));
    ASSERT_EQ(archivedKeys(), std::vector<std::string>{"alpha"});
    const auto entry = state().completedItems[0];

    model->restoreCompleted(entry);
    model->restoreCompleted(entry);  // a second press while the store works is ignored
    run();
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(archivedKeys(), std::vector<std::string>{});
    EXPECT_EQ(lastEvent(), Event::restored);
    const auto snapshot = store.loadSnapshot();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->workItems.size(), 2u);
    EXPECT_EQ(snapshot->workItems[0].stableKey, "alpha");
    EXPECT_FALSE(stored().itemDispositionsByStableKey.contains("alpha"));
    EXPECT_FALSE(stored().completedItemSnapshotsByStableKey.contains("alpha"));
}

TEST_F(RadarItemActions, RestoringAnItemStillInTheSnapshotDoesNotDuplicateIt) {
    startListed();
    model->applyDisposition(Kind::completed, items[0]);
    run();
    model->restoreCompleted(state().completedItems[0]);
    run();
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(store.loadSnapshot()->workItems.size(), 2u);
}

TEST_F(RadarItemActions, ARefusedRestoreKeepsTheArchiveEntryAndSaysSo) {
    startListed();
    model->applyDisposition(Kind::completed, items[0]);
    run();
    store.saveSnapshot(snapshotOf({items[1]}));
    store.failSnapshotSaves = true;
    const auto pendingBefore = state().pendingItemAction;
    model->restoreCompleted(state().completedItems[0]);
    run();
    EXPECT_EQ(archivedKeys(), std::vector<std::string>{"alpha"});
    EXPECT_EQ(listedKeys(), std::vector<std::string>{"beta"});
    EXPECT_TRUE(stored().itemDispositionsByStableKey.contains("alpha"));
    EXPECT_TRUE(stored().completedItemSnapshotsByStableKey.contains("alpha"));
    EXPECT_EQ(state().organizationMessage, std::string(AmbrelPrototypeModel::restoreCompletedFailedPrefix) + "disk full");
    EXPECT_EQ(failures, std::vector<std::string>{"restore"});
    EXPECT_EQ(state().pendingItemAction, pendingBefore);
}

TEST_F(RadarItemActions, RestoringAnEntryHidesAnotherItemsUndoAtOnce) {
    startListed();
    model->applyDisposition(Kind::completed, items[0]);
    advance(8);
    model->applyDisposition(Kind::completed, items[1]);
    run();
    ASSERT_TRUE(state().pendingItemAction);
    const auto alpha = std::ranges::find_if(state().completedItems, [](const auto& e) { return e.id() == "alpha"; });
    ASSERT_NE(alpha, state().completedItems.end());
    model->restoreCompleted(*alpha);
    run();
    EXPECT_FALSE(state().pendingItemAction);
    EXPECT_FALSE(model->isItemUndoWindowOpen());
    EXPECT_EQ(listedKeys(), std::vector<std::string>{"alpha"});
    EXPECT_EQ(archivedKeys(), std::vector<std::string>{"beta"});  // the other completion stays
}

TEST_F(RadarItemActions, RestoringAnEntryWithoutItemOrSnapshotRemovesOnlyTheRow) {
    const ActiveWorkItemDisposition done{.stableKey = "gone",
                                         .itemID = Uuid::random(),
                                         .title = "Gone",
                                         .kind = Kind::completed,
                                         .createdAt = at(kNow - 100),
                                         .evidenceCutoffAt = at(kNow - 100)};
    store.updatePresentationState([&](AmbrelPresentationState& s) {
        s.itemDispositionsByStableKey["gone"] = done;
        return true;
    });
    start(false);  // no snapshot stored
    model->restoreCompleted({done, std::nullopt});
    run();
    EXPECT_TRUE(state().completedItems.empty());
    EXPECT_FALSE(stored().itemDispositionsByStableKey.contains("gone"));
    EXPECT_FALSE(state().visualEvent);
}

// The radar reads the kind while the change is published, to time the move.
TEST_F(RadarItemActions, DispositionsAndRestoresPublishTheirKindWithTheChangeOnly) {
    startListed();
    std::vector<AmbrelPanelState::ListChange> seen;
    QObject::connect(model.get(), &AmbrelPrototypeModel::changed, [&] { seen.push_back(state().listChange); });
    model->applyDisposition(Kind::completed, items[0]);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), AmbrelPanelState::ListChange::dispositionOrRestore);
    EXPECT_EQ(state().listChange, AmbrelPanelState::ListChange::other);
    run();
    seen.clear();
    model->restoreCompleted(state().completedItems[0]);
    run();
    EXPECT_NE(std::find(seen.begin(), seen.end(), AmbrelPanelState::ListChange::dispositionOrRestore), seen.end());
    EXPECT_EQ(state().listChange, AmbrelPanelState::ListChange::other);
    seen.clear();
    model->correctStatus(quenby::ActiveWorkItemStatus::waiting, items[1]);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), AmbrelPanelState::ListChange::other);
}

}  // namespace
}  // namespace ambrel::testing
