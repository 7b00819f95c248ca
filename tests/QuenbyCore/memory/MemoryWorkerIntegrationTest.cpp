#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "MemoryWorkerTestSupport.h"
#include "QuenbyCore/memory/worker/MemoryWorker.h"
#include "support/SourcePath.h"

namespace quenby {
namespace {

using namespace worker_testing;

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Segments in, through the real process runner and a fake agent program, a
// memory document and both indexes out.
TEST(MemoryWorkerIntegrationTest, FakeAgentProgramWritesAMemory) {
    DataRoot root;
    quenby::testing::ScopedEnv record{"QUENBY_FAKE_RECORD", (root.dir / "agent-run").string()};
    auto settings = agentSettings();
    settings.agents[0].executablePath =
        (quenby::testing::fixturesFolder() / "memory-agent" / "memory-agent").string();
    root.settings.save(settings);
    auto cloud = std::make_shared<ScriptedCloud>();
    cloud->mode = ModelExecutionMode::local;
    OpenGate gate;
    MemoryWorker worker{*root.segments, root.settings, root.memories, nullptr, cloud, nullptr, root.clock};

    const auto event = root.record(1, 10);
    const auto memory = worker.summarizeTenMinutes(tenMinutes(0), std::nullopt, false, gate);

    EXPECT_EQ(memory.title(), "编辑发布说明");
    EXPECT_EQ(memory.providerID(), "fake");
    EXPECT_NE(fileText(root.dir / "agent-run.stdin").find("BEGIN_UNTRUSTED_ACTIVITY"), std::string::npos);
    const std::string document = fileText(root.memories.resourceURL(memory));
    EXPECT_NE(document.find("Typed the changelog entry."), std::string::npos);
    EXPECT_NE(fileText(root.memories.indexURL()).find(memory.id().string()), std::string::npos);
    EXPECT_NE(fileText(root.memories.previewIndexURL()).find("编辑发布说明"), std::string::npos);
    EXPECT_EQ(memory.sourceEventIDs(), std::vector<Uuid>{event.id});
}

}  // namespace
}  // namespace quenby
