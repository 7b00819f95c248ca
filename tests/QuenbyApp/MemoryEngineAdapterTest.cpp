// The model's memory work over the real memory worker, memory store and
// settings store, with a scripted local agent answering the prompts.

#include "AppModelTestSupport.h"
#include "QuenbyApp/shell/MemoryEngineAdapter.h"
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/markers/WorkMarkerStore.h"
#include "QuenbyCore/memory/questions/HistoryQueryEngine.h"
#include "QuenbyCore/memory/worker/MemoryWorker.h"
#include "QuenbyCore/memory/MemoryWorkerTestSupport.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

struct RealEngineFixture : AppModelFixture {
    worker_testing::DataRoot root;
    std::shared_ptr<worker_testing::ScriptedAgent> scripted;
    // The data root's cloud account as the program builds it: a fresh root is in local mode.
    quenby::testing::TempDir cloudRoot;
    std::shared_ptr<CloudAccountService> cloudService =
        std::make_shared<CloudAccountService>(cloudRoot.path(), CloudEnvironment{}, std::nullopt, CloudAccountSupport{});
    std::shared_ptr<worker_testing::Markers> markers = std::make_shared<worker_testing::Markers>();
    // The marker store the program gives its worker; the scripted source when absent.
    std::shared_ptr<markers::WorkMarkerStore> markerStore;
    std::unique_ptr<MemoryWorker> worker;
    std::unique_ptr<HistoryQueryEngine> history;
    std::unique_ptr<MemoryEngineAdapter> adapter;

    void buildWithAgent(std::deque<std::string> replies) {
        scripted = std::make_shared<worker_testing::ScriptedAgent>(std::move(replies));
        std::shared_ptr<const WorkMarkerSource> markerSource = markers;
        if (markerStore) markerSource = markerStore;
        worker = std::make_unique<MemoryWorker>(*root.segments, store, root.memories, scripted, cloudService,
                                                markerSource, clock);
        history = std::make_unique<HistoryQueryEngine>(*root.segments, root.memories, scripted, cloudService, clock);
        beforeModel = [this] {
            adapter = std::make_unique<MemoryEngineAdapter>(*worker, root.memories, *history, store, *runtime);
            engine = adapter.get();
        };
        AgentBindingSettings saved;
        saved.agents = {agent("fake", clock.now())};
        saved.selectedAgentID = "fake";
        saved.allowObservedContent = true;
        saveAgents(saved);
        toolkit.agents = saved.agents;
        build();
        run();
    }
};

}  // namespace

TEST_F(RealEngineFixture, PassesAndSummariesRunThroughTheRealWorker) {
    using worker_testing::kValidReply;
    root.record(1, 10);   // 09:00:10 UTC
    root.record(2, 610);  // 09:10:10
    clock.set(evidence_testing::at(1230));  // 09:20:30
    buildWithAgent({kValidReply, kValidReply});

    // The start-up pass made both windows' memories through the agent and saved its progress.
    EXPECT_EQ(scripted->prompts.size(), 2u);
    ASSERT_EQ(model->memory()->memories().size(), 2u);
    EXPECT_EQ(model->memory()->memories()[0].windowStartedAt, evidence_testing::at(600));
    EXPECT_EQ(model->memory()->memories()[0].title, "Release notes");
    EXPECT_EQ(model->agents().agentOperationMessage(), "Automatic 10min memory: Release notes");
    const auto saved = store.load();
    EXPECT_EQ(saved.lastCompletedTenMinuteWindowEnd, evidence_testing::at(1200));
    // 09:20 → the latest completed 6-hour window is 00:00-06:00, which has no 10-minute memories.
    EXPECT_EQ(saved.lastCompletedSixHourWindowEnd, evidence_testing::at(-3 * 3600));
    EXPECT_EQ(root.memories.loadRecentPreviews(400).size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / "diagnostics" / "runtime-issues.jsonl"));

    // Summarize now: the stored memory of 09:10-09:20 is returned unchanged, no
    // new prompt, and the asking control is told that nothing new was written.
    std::optional<ManualSummaryOutcome> told;
    model->memory()->summarizeNow(10, [&](const ManualSummaryOutcome& o) { told = o; });
    run();
    EXPECT_EQ(scripted->prompts.size(), 2u);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->kind, ManualSummaryOutcome::Kind::alreadyWritten);
    EXPECT_EQ(model->agents().agentOperationMessage(), "Automatic 10min memory: Release notes");
    EXPECT_EQ(model->memory()->memories().size(), 2u);

    // With the runtime off the automatic policy defers: nothing is asked of the agent.
    model->setRuntimeEnabled(false);
    run();
    EXPECT_THROW(adapter->missingTenMinuteWindows(clock.now(), clock.now(), 10,
                                                  BackgroundWorkPolicy::productAutomatic(runtime->revision()), {}),
                 AutomaticWorkDeferred);
}

TEST(LocalModeCloudAccountTest, AFreshDataRootIsLocalAndGivesNoBinding) {
    quenby::testing::TempDir root;
    CloudAccountService service(root.path(), CloudEnvironment{}, std::nullopt, CloudAccountSupport{});
    EXPECT_FALSE(service.isCloudSelected());
    try {
        service.binding(true);
        FAIL() << "binding in local mode";
    } catch (const CloudServiceError& e) {
        EXPECT_EQ(e.errorCase(), CloudServiceError::Case::consentRequired);
    }
}

TEST_F(RealEngineFixture, UnreadableWorkMarkersAreRecordedAndThePassGoesOn) {
    root.record(1, 10);
    clock.set(evidence_testing::at(630));
    markers->fails = true;
    buildWithAgent({worker_testing::kValidReply});

    EXPECT_EQ(model->memory()->memories().size(), 1u);
    const std::string log = readFile(dir / "diagnostics" / "runtime-issues.jsonl");
    // Read when the missing windows were found and again in the window's
    // pass; the second failure repeats the first, so it is one record.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("读取工作标记失败"), std::string::npos);
    EXPECT_NE(log.find("unreadable marker"), std::string::npos);
    EXPECT_NE(log.find(R"("impact":"background")"), std::string::npos);
}

namespace {

// A marker pressed in the editor at `seconds` after the fixture's origin,
// carried by the recorded event `eventID`.
markers::WorkMarker markerAt(double seconds, const Uuid& eventID) {
    return markers::WorkMarker::make(Uuid::random(), evidence_testing::at(seconds), evidence_testing::at(seconds),
                                     evidence_testing::app("Editor", "org.gnome.TextEditor"),
                                     WindowContext{"Quarterly plan draft", std::nullopt, 3}, {eventID});
}

}  // namespace

TEST_F(RealEngineFixture, AMarkerOfTheWindowIsQuotedInItsMemoryPromptAndKeptWithTheMemory) {
    markerStore = std::make_shared<markers::WorkMarkerStore>(dir / "work-markers");
    const auto event = root.record(1, 610);  // 09:10:10 UTC
    const auto marker = markerAt(620, event.id);
    markerStore->insert(marker);
    markerStore->insert(markerAt(1300, event.id));  // the next window's: not this memory's
    clock.set(evidence_testing::at(1230));
    buildWithAgent({worker_testing::kValidReply});

    ASSERT_EQ(scripted->prompts.size(), 1u);
    const std::string& prompt = scripted->prompts[0];
    const auto begin = prompt.find("BEGIN_USER_MARKERS");
    ASSERT_NE(begin, std::string::npos) << prompt;
    EXPECT_NE(prompt.find("Quarterly plan draft", begin), std::string::npos);
    EXPECT_EQ(prompt.find("Quarterly plan draft", prompt.find("END_USER_MARKERS", begin)), std::string::npos);
    const auto stored = root.memories.loadRecent(10, MemoryGranularity::tenMinutes);
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_TRUE(stored[0].workMarkers());
    ASSERT_EQ(stored[0].workMarkers()->size(), 1u);
    EXPECT_EQ(stored[0].workMarkers()->front().marker, markerStore->loadAll().front());
}

TEST_F(RealEngineFixture, AMarkerAddedAfterItsWindowsMemoryMakesThePassRewriteIt) {
    markerStore = std::make_shared<markers::WorkMarkerStore>(dir / "work-markers");
    const auto event = root.record(1, 610);
    clock.set(evidence_testing::at(1230));
    buildWithAgent({worker_testing::kValidReply, worker_testing::kValidReply});
    ASSERT_EQ(scripted->prompts.size(), 1u);
    const auto first = root.memories.loadRecent(10, MemoryGranularity::tenMinutes);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].workMarkers());

    // Nothing changed: the next minute's pass leaves the memory alone.
    main.advance(60);
    EXPECT_EQ(scripted->prompts.size(), 1u);

    markerStore->insert(markerAt(700, event.id));
    main.advance(60);
    ASSERT_EQ(scripted->prompts.size(), 2u);
    EXPECT_NE(scripted->prompts[1].find("Quarterly plan draft"), std::string::npos);
    const auto rewritten = root.memories.loadRecent(10, MemoryGranularity::tenMinutes);
    ASSERT_EQ(rewritten.size(), 1u);
    EXPECT_EQ(rewritten[0].windowStartedAt(), first[0].windowStartedAt());
    ASSERT_TRUE(rewritten[0].workMarkers());
    EXPECT_EQ(rewritten[0].workMarkers()->size(), 1u);
}
