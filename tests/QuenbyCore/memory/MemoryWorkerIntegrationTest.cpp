#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "MemoryWorkerTestSupport.h"
#include "QuenbyCore/memory/worker/MemoryWorker.h"
#include "QuenbyCore/memory/questions/HistorySegmentStore.h"
#include "support/FileReads.h"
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

// A data root whose selected agent is the fake agent program, its runs recorded beside it.
struct FakeAgentRoot : DataRoot {
    quenby::testing::ScopedEnv agentRecord{"QUENBY_FAKE_RECORD", (dir / "agent-run").string()};
    std::shared_ptr<ScriptedCloud> cloud = std::make_shared<ScriptedCloud>();
    OpenGate gate;

    FakeAgentRoot() {
        auto saved = agentSettings();
        saved.agents[0].executablePath =
            (quenby::testing::fixturesFolder() / "memory-agent" / "memory-agent").string();
        settings.save(saved);
        cloud->mode = ModelExecutionMode::local;
    }
};

// Segments in, through the real process runner and a fake agent program, a
// memory document and both indexes out.
TEST(MemoryWorkerIntegrationTest, FakeAgentProgramWritesAMemory) {
    FakeAgentRoot root;
    auto& cloud = root.cloud;
    auto& gate = root.gate;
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

// The minute's question over a year of history, with the fake agent program
// writing a memory between passes: once the history has been read, a pass
// reads no segment metadata file that did not change.
TEST(MemoryWorkerIntegrationTest, MinutePassOverAYearReadsNoUnchangedMetadata) {
    FakeAgentRoot root;
    auto& cloud = root.cloud;
    auto& gate = root.gate;

    // The history store judges which files have settled by its clock against
    // the files' real change times: after writing, it runs ahead of the real clock.
    ManualClock fileClock;
    auto segments = makeHistorySegmentStore(root.dir / "year", 600, fileClock);
    const Timestamp yearStart = Timestamp::fromWholeUnixSeconds(1736150400);  // Monday 2025-01-06T08:00:00Z
    int64_t n = 0;
    for (int day = 0; day < 365; ++day) {
        if (day % 7 >= 5) continue;
        for (int slot : {0, 7, 19}) {
            auto e = evidence_testing::event(int(++n), 0, HistoryEventKind::selectionChanged);
            e.timestamp = yearStart.addingSeconds(86400.0 * day + 600.0 * slot + 30);
            e.application = evidence_testing::app("Editor", "org.gnome.TextEditor");
            e.window = evidence_testing::window("notes.md");
            segments->append(e);
        }
    }
    segments->close();
    fileClock.set(SystemClock::shared().now().addingSeconds(2));
    MemoryWorker worker{*segments, root.settings, root.memories, nullptr, cloud, nullptr, root.clock};

    const Timestamp now = yearStart.addingSeconds(366.0 * 86400);
    const std::filesystem::path folders = root.dir / "year" / "segments";
    std::vector<MemoryWindow> missing;
    const auto pass = [&] { missing = worker.missingTenMinuteWindows(now, now, 1'000'000, gate); };
    EXPECT_EQ(quenby::testing::foldersWhoseFileWasRead(folders, "metadata.json", pass).size(), size_t(n));
    ASSERT_EQ(missing.size(), size_t(n));
    EXPECT_TRUE(quenby::testing::foldersWhoseFileWasRead(folders, "metadata.json", pass).empty());

    const auto memory = worker.summarizeTenMinutes(missing.back(), std::nullopt, false, gate);
    EXPECT_EQ(memory.windowStartedAt(), missing.back().startedAt);
    EXPECT_TRUE(quenby::testing::foldersWhoseFileWasRead(folders, "metadata.json", pass).empty());
    EXPECT_EQ(missing.size(), size_t(n - 1));
}

}  // namespace
}  // namespace quenby
