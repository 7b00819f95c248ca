#include "PanelHarness.h"

namespace ambrel::testing {
namespace {

class PresentationChain : public PanelHarness {};

void rate(AmbrelPresentationState& state, const std::string& key) {
    state.feedbackBySuggestionID[key] = AmbrelSuggestionFeedback::useful;
}

TEST_F(PresentationChain, WritesLandInOrderAndCarryChangesMadeBeforeTheyBegin) {
    start(false);
    const int savesBefore = store.saves;
    std::vector<int> finished;
    std::vector<size_t> ratingsStoredWhenDone;
    for (int i = 0; i < 3; ++i) {
        model->updatePresentationState([i](AmbrelPresentationState& s) { rate(s, "CARD-" + std::to_string(i)); },
                                       false, [&, i](bool saved) {
                                           EXPECT_TRUE(saved);
                                           finished.push_back(i);
                                           ratingsStoredWhenDone.push_back(stored().feedbackBySuggestionID.size());
                                       });
    }
    EXPECT_EQ(model->presentationState().feedbackBySuggestionID.size(), 3u);  // at once, in memory
    run();
    EXPECT_EQ(finished, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(store.saves - savesBefore, 3);
    // The first write began after all three changes were made, so it already held them.
    EXPECT_EQ(ratingsStoredWhenDone, (std::vector<size_t>{3, 3, 3}));
    EXPECT_TRUE(model->isPresentationChainIdle());
}

TEST_F(PresentationChain, FailedWriteCallsNoHistoryHandlerAndTheNextWriteCatchesUp) {
    start(false);
    store.failSaves = true;
    std::optional<bool> result;
    model->updatePresentationState([](AmbrelPresentationState& s) { rate(s, "LOST?"); }, true,
                                   [&](bool saved) { result = saved; });
    run();
    EXPECT_EQ(result, false);
    EXPECT_EQ(historyNotifications, 0);
    EXPECT_EQ(failures, std::vector<std::string>{"presentation"});
    EXPECT_TRUE(model->presentationState().feedbackBySuggestionID.contains("LOST?"));  // kept in memory
    EXPECT_FALSE(stored().feedbackBySuggestionID.contains("LOST?"));

    store.failSaves = false;
    model->updatePresentationState([](AmbrelPresentationState& s) { rate(s, "NEXT"); }, true);
    run();
    EXPECT_EQ(historyNotifications, 1);
    EXPECT_TRUE(stored().feedbackBySuggestionID.contains("LOST?"));
    EXPECT_TRUE(stored().feedbackBySuggestionID.contains("NEXT"));
}

TEST_F(PresentationChain, FeedbackDuringARunningRefreshSurvivesItsReload) {
    start();
    const ActiveWorkItem item = workItem("report");
    engine.script.push_back([&] {
        // While the engine works, the user rates a card, and the refresh
        // itself commits a decision of its own to the same file.
        model->updatePresentationState([](AmbrelPresentationState& s) { rate(s, "USER-CARD"); }, false);
        store.updatePresentationState([](AmbrelPresentationState& s) {
            s.presentedSuggestionIDs.push_back(Uuid::random());
            return true;
        });
        return resultOf(snapshotOf({item}));
    });
    model->refreshActiveWork(false);
    run();
    EXPECT_EQ(model->state().statusMessage, AmbrelPrototypeModel::updatedStatusMessage);
    EXPECT_TRUE(model->presentationState().feedbackBySuggestionID.contains("USER-CARD"));
    EXPECT_EQ(model->presentationState().presentedSuggestionIDs.size(), 1u);
    EXPECT_TRUE(stored().feedbackBySuggestionID.contains("USER-CARD"));
    EXPECT_EQ(stored().presentedSuggestionIDs.size(), 1u);
}

TEST_F(PresentationChain, UnsavedFeedbackIsReappliedOverTheReloadedState) {
    start();
    engine.script.push_back([&] {
        store.failSaves = true;
        model->updatePresentationState([](AmbrelPresentationState& s) { rate(s, "PENDING"); }, false,
                                       [&](bool) { store.failSaves = false; });
        return resultOf(snapshotOf({}));
    });
    model->refreshActiveWork(false);
    run();
    // The write failed before the reload; the reload keeps it and the chain saves it again.
    EXPECT_TRUE(model->presentationState().feedbackBySuggestionID.contains("PENDING"));
    EXPECT_TRUE(stored().feedbackBySuggestionID.contains("PENDING"));
}

TEST_F(PresentationChain, DecisionStoredByTheOtherSideIsNotOverwritten) {
    start(false);
    // The application side stores a decision the panel has not read.
    store.updatePresentationState([](AmbrelPresentationState& s) {
        rate(s, "APP-SIDE");
        return true;
    });
    model->updatePresentationState([](AmbrelPresentationState& s) { rate(s, "PANEL-SIDE"); }, false);
    run();
    EXPECT_TRUE(stored().feedbackBySuggestionID.contains("APP-SIDE"));
    EXPECT_TRUE(stored().feedbackBySuggestionID.contains("PANEL-SIDE"));
    EXPECT_TRUE(model->presentationState().feedbackBySuggestionID.contains("APP-SIDE"));
}

TEST_F(PresentationChain, ReleasingTheModelLetsAStartedWriteFinish) {
    start(false);
    model->updatePresentationState([](AmbrelPresentationState& s) { rate(s, "STARTED"); }, true);
    main.runUntilIdle();  // the write has begun: its job waits on the store's worker
    model->updatePresentationState([](AmbrelPresentationState& s) { rate(s, "QUEUED"); }, true);
    model.reset();
    run();
    EXPECT_TRUE(stored().feedbackBySuggestionID.contains("STARTED"));
    EXPECT_FALSE(stored().feedbackBySuggestionID.contains("QUEUED"));  // its turn came after the model was gone
    EXPECT_EQ(historyNotifications, 0);
}

}  // namespace
}  // namespace ambrel::testing
