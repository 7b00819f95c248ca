#include <gtest/gtest.h>

#include "PanelHarness.h"
#include "QuenbyCore/agents/CommandLineAgentProvider.h"
#include "QuenbyCore/agents/FakeAgentFixture.h"
#include "QuenbyCore/memory/MemoryWorkerTestSupport.h"

using namespace ambrel;
using namespace ambrel::testing;

namespace {

// The panel's refresh through the real inference engine, whose agent is a real
// program (the fake agent script) answering with one work item.
class PanelRealEngine : public PanelHarness {
protected:
    FakeAgentRun agentRun;
    std::shared_ptr<worker_testing::ScriptedCloud> cloud = std::make_shared<worker_testing::ScriptedCloud>();
    std::shared_ptr<CommandLineAgentProvider> program;
    std::unique_ptr<ActiveWorkInferenceEngine> real;

    void SetUp() override {
        LocalAgentConfiguration configuration = worker_testing::fakeAgentConfiguration();
        configuration.executablePath = agentFixture("fake-agent.sh").string();
        program = std::make_shared<CommandLineAgentProvider>(configuration, CommandLineAgentProvider::Command::custom,
                                                             dir.path());
        settings.save(worker_testing::agentSettings());
        real = std::make_unique<ActiveWorkInferenceEngine>(memories, settings, store, segments, program, cloud, clock);
        engineInUse = real.get();
    }

    MemoryResource remember(const std::string& markdown) {
        MemoryResource memory = worker_testing::weeklyReportMemory(markdown, clock.now().addingSeconds(-600));
        memories.save(memory);
        return memory;
    }
};

TEST_F(PanelRealEngine, StartUpRefreshShowsTheItemTheAgentProgramFound) {
    const MemoryResource memory = remember("正在整理第三季度销售数据，准备周报图表。");
    ScopedEnv answer("QUENBY_FAKE_STDOUT",
                     R"({"items":[{"stable_key":"weekly-report","title":"第三季度周报","status":"progressing",)"
                     R"("current_milestone":"整理第三季度销售数据","confidence":0.9,"evidence_memory_ids":[")" +
                         memory.id().string() + R"("]}],"suggestion":null})");
    build();
    runtime->setObservedContentAuthorized(true, std::string("fake"));
    model->start();
    run();

    ASSERT_TRUE(agentRun.ran()) << "the agent program was not called";
    EXPECT_NE(agentRun.standardInput().find(memory.id().string()), std::string::npos);
    ASSERT_EQ(model->state().workItems.size(), 1u);
    EXPECT_EQ(model->state().workItems[0].title, "第三季度周报");
    EXPECT_EQ(model->state().statusMessage, AmbrelPrototypeModel::updatedStatusMessage);
    EXPECT_FALSE(model->state().inferenceError);
    // What the panel shows is what the engine stored for the application side to read.
    ASSERT_TRUE(store.loadSnapshot());
    EXPECT_EQ(store.loadSnapshot()->workItems[0].stableKey, "weekly-report");
}

// Right after setup the agent has written no memory yet: the panel shows its
// empty state, not the engine's error.
TEST_F(PanelRealEngine, WithNoMemoryYetThePanelShowsItsEmptyState) {
    build();
    runtime->setObservedContentAuthorized(true, std::string("fake"));
    model->start();
    run();
    EXPECT_FALSE(agentRun.ran());
    EXPECT_FALSE(model->state().inferenceError);
    EXPECT_EQ(model->state().statusMessage, AmbrelPrototypeModel::waitingForMemoriesStatusMessage);
    EXPECT_TRUE(model->state().workItems.empty());
}

TEST_F(PanelRealEngine, AFailingAgentProgramKeepsTheListAndShowsTheError) {
    remember("正在整理第三季度销售数据，准备周报图表。");
    store.saveSnapshot(snapshotOf({workItem("stored")}));
    ScopedEnv failing("QUENBY_FAKE_EXIT", "3");
    ScopedEnv message("QUENBY_FAKE_STDERR", "agent crashed");
    build();
    runtime->setObservedContentAuthorized(true, std::string("fake"));
    model->start();
    run();

    ASSERT_TRUE(agentRun.ran());
    ASSERT_EQ(model->state().workItems.size(), 1u);
    EXPECT_EQ(model->state().workItems[0].stableKey, "stored");
    EXPECT_EQ(model->state().statusMessage, AmbrelPrototypeModel::keptStatusMessage);
    EXPECT_TRUE(model->state().inferenceError);
}

}  // namespace
