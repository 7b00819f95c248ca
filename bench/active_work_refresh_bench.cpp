// The preparation of an active-work refresh over 500 pending memories (plan,
// recall, the batch that fits the prompt limit, context, digests) against
// loading those memories from the store. Reports `vs_catalog_load`: its time
// per operation divided by the baseline's, both measured in the same run.

#include <benchmark/benchmark.h>

#include <chrono>

#include "QuenbyCore/activework/inference/ActiveWorkIncrementalRequest.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/memory/store/MemoryStore.h"
#include "support/TempDir.h"

namespace {

using namespace quenby;
using Clock = std::chrono::steady_clock;

const char* kWords[] = {"周报", "预算", "合同", "会议", "设计", "发布", "报销", "路线图", "deploy", "review"};

struct World {
    quenby::testing::TempDir temp;
    std::filesystem::path root = temp / "memories";
    Timestamp now;
    ActiveWorkSnapshot previous;

    World() {
        const Timestamp base = Timestamp::fromWholeUnixSeconds(1'714'550'400);
        Json array = Json::array();
        for (int i = 0; i < 500; ++i) {
            MemoryResource::Fields f;
            f.id = Uuid::random();
            f.windowStartedAt = base.addingSeconds(600.0 * i);
            f.windowEndedAt = f.windowStartedAt.addingSeconds(600);
            f.createdAt = f.windowEndedAt.addingSeconds(30);
            f.providerID = "agent";
            f.eventCount = 40;
            f.title = std::string("处理") + kWords[i % 10] + " " + std::to_string(i);
            f.description = std::string("编辑了") + kWords[(i + 3) % 10] + "文档并回复邮件。";
            f.applications = {"org.gnome.TextEditor", "firefox"};
            std::string body = "## 记录\n";
            for (int k = 0; k < 12; ++k)
                body += std::string("- ") + kWords[(i + k) % 10] + "：继续推进第" + std::to_string(k) + "项，已记录进展。\n";
            f.markdown = body;
            array.push_back(memoryResourceToJSON(MemoryResource(f)));
        }
        MemoryStore writer(root);
        createPrivateDirectories(writer.resourcesURL());
        writeFileAtomically(writer.indexURL(), encodePretty(array));
        now = base.addingSeconds(600.0 * 501);
        // A committed snapshot that has read none of them: all 500 are pending.
        previous = ActiveWorkSnapshot::make(ActiveWorkSnapshot::currentSchemaVersion, base, "agent", {}, base, {});
        previous.inferenceCoverage = ActiveWorkInferenceCoverage();
    }
};

World& world() {
    static World w;
    return w;
}

double secondsForBaseline(const World& w) {
    const auto start = Clock::now();
    MemoryStore store(w.root);
    auto catalog = store.loadInferenceCatalog();
    benchmark::DoNotOptimize(catalog);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PrepareOver500PendingMemories(benchmark::State& state) {
    World& w = world();
    const std::vector<MemoryResource> catalog = MemoryStore(w.root).loadInferenceCatalog();
    const AmbrelPresentationState presentation;
    double total = 0;
    double baseline = 0;
    secondsForBaseline(w);
    for (auto _ : state) {
        const auto start = Clock::now();
        auto request = ActiveWorkIncrementalRequest::prepare(catalog, w.previous, presentation, {}, w.now, false, {},
                                                             std::nullopt);
        benchmark::DoNotOptimize(request);
        total += std::chrono::duration<double>(Clock::now() - start).count();
        state.PauseTiming();
        baseline += secondsForBaseline(w);
        state.ResumeTiming();
    }
    state.counters["vs_catalog_load"] = total / baseline;
}

}  // namespace

BENCHMARK(BM_PrepareOver500PendingMemories)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
