// The model's memory work over the real memory worker, memory store and
// settings store, with a scripted local agent answering the prompts.

#include "AppModelTestSupport.h"
#include "QuenbyApp/shell/LocalCloudAccountService.h"
#include "QuenbyApp/shell/MemoryEngineAdapter.h"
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
    std::shared_ptr<LocalCloudAccountService> cloudService = std::make_shared<LocalCloudAccountService>();
    std::shared_ptr<worker_testing::Markers> markers = std::make_shared<worker_testing::Markers>();
    std::unique_ptr<MemoryWorker> worker;
    std::unique_ptr<HistoryQueryEngine> history;
    std::unique_ptr<MemoryEngineAdapter> adapter;

    void buildWithAgent(std::deque<std::string> replies) {
        scripted = std::make_shared<worker_testing::ScriptedAgent>(std::move(replies));
        worker = std::make_unique<MemoryWorker>(*root.segments, store, root.memories, scripted, cloudService, markers,
                                                clock);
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
    ASSERT_EQ(model->memories().size(), 2u);
    EXPECT_EQ(model->memories()[0].windowStartedAt, evidence_testing::at(600));
    EXPECT_EQ(model->memories()[0].title, "Release notes");
    EXPECT_EQ(model->agentOperationMessage(), "Automatic 10min memory: Release notes");
    const auto saved = store.load();
    EXPECT_EQ(saved.lastCompletedTenMinuteWindowEnd, evidence_testing::at(1200));
    // 09:20 → the latest completed 6-hour window is 00:00-06:00, which has no 10-minute memories.
    EXPECT_EQ(saved.lastCompletedSixHourWindowEnd, evidence_testing::at(-3 * 3600));
    EXPECT_EQ(root.memories.loadRecentPreviews(400).size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / "diagnostics" / "runtime-issues.jsonl"));

    // Summarize now: the stored memory of 09:10-09:20 is returned unchanged, no new prompt.
    model->summarizeRecent(10, false);
    run();
    EXPECT_EQ(scripted->prompts.size(), 2u);
    EXPECT_EQ(model->agentOperationMessage(), "Created 10min memory “Release notes” from 1 events.");
    EXPECT_EQ(model->memories().size(), 2u);

    // With the runtime off the automatic policy defers: nothing is asked of the agent.
    model->setRuntimeEnabled(false);
    run();
    EXPECT_THROW(adapter->missingTenMinuteWindows(clock.now(), clock.now(), 10,
                                                  BackgroundWorkPolicy::productAutomatic(runtime->revision()), {}),
                 AutomaticWorkDeferred);
}

TEST(LocalCloudAccountServiceTest, IsLocalAndRefusesCloudCalls) {
    LocalCloudAccountService service;
    service.loadSettings();
    EXPECT_EQ(service.executionMode(), ModelExecutionMode::local);
    EXPECT_NE(service.authorizationGuard(), nullptr);
    try {
        service.binding(true);
        FAIL() << "binding in local mode";
    } catch (const CloudServiceError& e) {
        EXPECT_EQ(e.errorCase(), CloudServiceError::Case::service);
        EXPECT_EQ(e.code(), LocalCloudAccountService::kCloudModeRequired);
    }
    EXPECT_THROW(service.refreshAccount({}), CloudServiceError);
}

TEST_F(RealEngineFixture, UnreadableWorkMarkersAreRecordedAndThePassGoesOn) {
    root.record(1, 10);
    clock.set(evidence_testing::at(630));
    markers->fails = true;
    buildWithAgent({worker_testing::kValidReply});

    EXPECT_EQ(model->memories().size(), 1u);
    const std::string log = readFile(dir / "diagnostics" / "runtime-issues.jsonl");
    // Once when the missing windows were found, once in the window's pass.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("读取工作标记失败"), std::string::npos);
    EXPECT_NE(log.find("unreadable marker"), std::string::npos);
    EXPECT_NE(log.find(R"("impact":"background")"), std::string::npos);
}
