#include <fstream>
#include <map>

#include "AmbrelKit/model/AmbrelPanelStores.h"
#include "PanelHarness.h"
#include "QuenbyCore/activework/reply/ActiveWorkInferenceError.h"

namespace ambrel::testing {
namespace {

using Status = ActiveWorkItemStatus;
using M = AmbrelPrototypeModel;

struct StartupCase {
    const char* name;
    bool storedSnapshot;
    int outcome;  // 0 success, 1 failure, 2 deferred, 3 no memory yet
    std::vector<std::string> statuses;
    bool hasError;
};

class PanelStartup : public PanelHarness {};

TEST_F(PanelStartup, StatusLineFollowsStoredDataAndTheFirstRefresh) {
    const std::vector<StartupCase> cases = {
        {"empty, refreshed", false, 0, {std::string(AmbrelPanelState::initialStatusMessage), M::automaticRefreshStatusMessage, M::updatedStatusMessage}, false},
        {"stored, refreshed", true, 0,
         {std::string(AmbrelPanelState::initialStatusMessage), M::loadedStatusMessage, M::automaticRefreshStatusMessage, M::updatedStatusMessage}, false},
        {"empty, failed", false, 1, {std::string(AmbrelPanelState::initialStatusMessage), M::automaticRefreshStatusMessage, M::failedStatusMessage}, true},
        {"stored, failed", true, 1,
         {std::string(AmbrelPanelState::initialStatusMessage), M::loadedStatusMessage, M::automaticRefreshStatusMessage, M::keptStatusMessage}, true},
        {"stored, deferred", true, 2,
         {std::string(AmbrelPanelState::initialStatusMessage), M::loadedStatusMessage, M::automaticRefreshStatusMessage, M::keptStatusMessage}, false},
        // No memory yet is the first hour after setup: the empty state, no error.
        {"empty, no memory yet", false, 3,
         {std::string(AmbrelPanelState::initialStatusMessage), M::automaticRefreshStatusMessage, M::waitingForMemoriesStatusMessage}, false},
        {"stored, no memory any more", true, 3,
         {std::string(AmbrelPanelState::initialStatusMessage), M::loadedStatusMessage, M::automaticRefreshStatusMessage, M::keptStatusMessage}, false},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(store.rootURL());
        if (c.storedSnapshot) store.saveSnapshot(snapshotOf({workItem("stored")}));
        engine.script.clear();
        engine.script.push_back([&c]() -> ActiveWorkRefreshResult {
            if (c.outcome == 1) throw std::runtime_error("agent failed");
            if (c.outcome == 2) throw AutomaticWorkDeferred();
            if (c.outcome == 3) throw ActiveWorkInferenceError::noMemories();
            return resultOf(snapshotOf({workItem("fresh")}));
        });
        start();
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(model->state().inferenceError.has_value(), c.hasError);
        EXPECT_FALSE(model->state().isRefreshing);
        EXPECT_TRUE(model->hasFinishedStartup());
        EXPECT_FALSE(runtime->hasPendingOperations());
        EXPECT_FALSE(model->hasRecordedFeedback());  // nothing rated yet: the capsule's orb stays lit
        if (c.outcome == 0) {
            ASSERT_EQ(model->state().workItems.size(), 1u);
            EXPECT_EQ(model->state().workItems[0].stableKey, "fresh");
        } else {
            EXPECT_EQ(model->state().workItems.size(), c.storedSnapshot ? 1u : 0u);
        }
        model.reset();
    }
}

TEST_F(PanelStartup, WithoutFilesAndRuntimeOffNothingIsListedOrRefreshed) {
    start(false);
    EXPECT_TRUE(model->hasFinishedStartup());
    EXPECT_EQ(statuses, std::vector<std::string>{std::string(AmbrelPanelState::initialStatusMessage)});
    EXPECT_TRUE(model->state().workItems.empty());
    EXPECT_FALSE(model->state().snapshot);
    EXPECT_TRUE(engine.forcedCalls.empty());
    EXPECT_EQ(receipts.updates, 0);
}

TEST_F(PanelStartup, ForcedRefreshWithRuntimeOffAppliesSilently) {
    ActiveWorkItem report = workItem("report", Status::progressing);
    store.saveSnapshot(snapshotOf({report}));
    start(false);
    ASSERT_EQ(model->state().workItems.size(), 1u);

    model->refreshActiveWork(false);  // automatic: refused while switched off
    EXPECT_FALSE(model->state().isRefreshing);
    EXPECT_TRUE(engine.forcedCalls.empty());

    report.status = Status::atRisk;
    engine.script.push_back([&] { return resultOf(snapshotOf({report})); });
    model->refreshActiveWork(true);
    EXPECT_TRUE(model->state().isRefreshing);
    EXPECT_EQ(model->state().statusMessage, M::forcedRefreshStatusMessage);
    EXPECT_TRUE(runtime->hasPendingOperations());
    run();
    EXPECT_EQ(engine.forcedCalls, std::vector<bool>{true});
    EXPECT_EQ(model->state().workItems.at(0).status, Status::atRisk);
    EXPECT_EQ(model->state().statusMessage, M::updatedStatusMessage);
    EXPECT_FALSE(model->state().visualEvent);  // the runtime permits no automatic work
    EXPECT_FALSE(receipts.lastUpdateHadReceipt);
    EXPECT_FALSE(runtime->hasPendingOperations());
}

TEST_F(PanelStartup, ResultAfterTheRuntimeChangedIsAppliedWithoutReceipt) {
    ActiveWorkItem report = workItem("report", Status::progressing);
    store.saveSnapshot(snapshotOf({report}));
    start();
    report.status = Status::waiting;
    engine.script.push_back([&] {
        runtime->setEnabled(false);  // switched off and on while the refresh ran: a new revision
        runtime->setEnabled(true);
        return resultOf(snapshotOf({report}), {{"report", report.id, ActiveWorkCommittedChangeKind::discovered}});
    });
    model->refreshActiveWork(false);
    run();
    EXPECT_EQ(model->state().workItems.at(0).status, Status::waiting);
    EXPECT_FALSE(receipts.lastUpdateHadReceipt);
    EXPECT_FALSE(model->state().visualEvent);
}

TEST_F(PanelStartup, SecondRequestWhileRefreshingIsRefused) {
    start(false);
    engine.script.push_back([] { return resultOf(snapshotOf({})); });
    model->refreshActiveWork(true);
    model->refreshActiveWork(true);
    run();
    EXPECT_EQ(engine.forcedCalls.size(), 1u);
}

TEST_F(PanelStartup, EnvironmentChoosesSurfaceReturnCheckAndFirstRefresh) {
    struct Case {
        std::map<std::string, std::string> variables;
        bool radar, launchCheck, skips;
        std::optional<double> absence;
    };
    const std::vector<Case> cases = {
        {{}, false, true, false, std::nullopt},
        {{{"QUENBY_AMBREL_STATE", "radar"}}, true, false, false, std::nullopt},
        {{{"QUENBY_AMBREL_STATE", "suggestion"}}, false, false, false, std::nullopt},
        {{{"QUENBY_AMBREL_TEST_RESUME_SECONDS", "abc"}}, false, true, false, std::nullopt},
        {{{"QUENBY_AMBREL_TEST_RESUME_SECONDS", "0"}}, false, false, false, 0.0},
        {{{"QUENBY_AMBREL_TEST_RESUME_SECONDS", "120"}, {"QUENBY_AMBREL_TEST_DATA_ROOT", "/tmp/x"}}, false, false,
         true, 120.0},
        {{{"QUENBY_AMBREL_TEST_RESUME_SECONDS", "120"}, {"QUENBY_AMBREL_TEST_DATA_ROOT", ""}}, false, false, false,
         120.0},
        {{{"QUENBY_AMBREL_TEST_DATA_ROOT", "/tmp/x"}}, false, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto environment = AmbrelPanelEnvironment::read([&](const char* name) -> std::optional<std::string> {
            if (auto it = c.variables.find(name); it != c.variables.end()) return it->second;
            return std::nullopt;
        });
        SCOPED_TRACE(::testing::PrintToString(c.variables));
        EXPECT_EQ(environment.simulatedAbsence, c.absence);
        EXPECT_EQ(environment.skipsFirstRefresh, c.skips);
        engine.forcedCalls.clear();
        engine.script.push_back([] { return resultOf(snapshotOf({})); });
        start(true, environment);
        EXPECT_EQ(model->state().surface, c.radar ? AmbrelPanelState::Surface::workRadar
                                                  : AmbrelPanelState::Surface::capsule);
        EXPECT_EQ(model->needsLaunchReturnCheck(), c.launchCheck);
        EXPECT_EQ(engine.forcedCalls.size(), c.skips ? 0u : 1u);
        model.reset();
        engine.script.clear();
    }
}

TEST_F(PanelStartup, SurfaceRawValues) {
    EXPECT_EQ(surfaceFromRawValue("workRadar"), AmbrelPanelState::Surface::workRadar);
    EXPECT_EQ(surfaceFromRawValue("radar"), std::nullopt);
    EXPECT_EQ(surfaceRawValue(AmbrelPanelState::Surface::returnBriefing), "returnBriefing");
}

TEST_F(PanelStartup, UnreadablePresentationStartsEmptyAndIsSetAsideOnTheNextWrite) {
    std::filesystem::create_directories(store.rootURL());
    {
        std::ofstream(store.presentationURL()) << "{not json";
    }
    start(false);
    EXPECT_EQ(model->presentationState(), AmbrelPresentationState{});
    model->appendRecommendationTrace("s", nullptr, AmbrelRecommendationTraceOutcome::scheduled, "r", true);
    run();
    EXPECT_EQ(stored().recommendationTraces.size(), 1u);
    bool setAside = false;
    for (const auto& entry : std::filesystem::directory_iterator(store.rootURL())) {
        setAside |= entry.path().filename().string().starts_with("presentation.json.damaged-");
    }
    EXPECT_TRUE(setAside);
}

TEST_F(PanelStartup, StartupPutsTheLastPresentedCardBackIntoThePresentedList) {
    AmbrelPresentationState state;
    const Uuid last = Uuid::random();
    state.lastPresentedSuggestionID = last;
    store.savePresentationState(state);
    start(false);
    EXPECT_EQ(stored().presentedSuggestionIDs, std::vector<Uuid>{last});
    EXPECT_EQ(model->presentationState().presentedSuggestionIDs, std::vector<Uuid>{last});
    EXPECT_TRUE(model->presentedSuggestionIDs().contains(last));
}

}  // namespace
}  // namespace ambrel::testing

namespace ambrel::testing {
namespace {

TEST(PanelStores, OnlyTheActiveWorkFilesFollowTheTestDataRoot) {
    TempDir dir;
    {
        ScopedEnv root(AmbrelPanelEnvironment::testDataRootVariable, dir.path().string());
        AmbrelPanelStores stores(nullptr);
        EXPECT_EQ(stores.activeWorkStore().rootURL(), dir.path());
    }
    ScopedEnv empty(AmbrelPanelEnvironment::testDataRootVariable, "");
    AmbrelPanelStores stores(nullptr);
    EXPECT_NE(stores.activeWorkStore().rootURL(), dir.path());
    EXPECT_EQ(stores.activeWorkStore().rootURL().filename(), "ambrel");
}

}  // namespace
}  // namespace ambrel::testing
