// Memory catalog loads and searches against reading and parsing the same index
// with the JSON library alone. Each benchmark reports `vs_json_parse`: its time
// per operation divided by the baseline's, both measured in the same run.
//
//   load_cold: a fresh store instance per load (no parsed index kept)
//   load_warm: one instance; the parsed index is reused while the file is unchanged
//   search_*:  a two-word query over every memory
//   save_warm: one instance saving one new memory into the index it wrote before

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/memory/store/MemoryStore.h"
#include "support/TempDir.h"

namespace {

using namespace quenby;
using Clock = std::chrono::steady_clock;

const char* kWords[] = {"deploy", "review", "budget", "meeting", "design", "notes", "release", "invoice",
                        "roadmap", "bug", "计划", "项目", "进展", "会议", "设计", "文档"};

struct Folder {
    quenby::testing::TempDir temp;
    std::filesystem::path root;
    size_t indexBytes = 0;
};

// One folder per size, written once per process.
Folder& folder(int count) {
    static std::map<int, std::unique_ptr<Folder>> folders;
    auto& slot = folders[count];
    if (slot) return *slot;
    slot = std::make_unique<Folder>();
    slot->root = slot->temp / "memories";
    std::vector<MemoryResource> memories;
    memories.reserve(static_cast<size_t>(count));
    const Timestamp base = Timestamp::fromWholeUnixSeconds(1'714'550'400);
    for (int i = 0; i < count; ++i) {
        MemoryResource::Fields f;
        f.id = Uuid::random();
        f.windowStartedAt = base.addingSeconds(600.0 * i);
        f.windowEndedAt = f.windowStartedAt.addingSeconds(600);
        f.createdAt = f.windowEndedAt.addingSeconds(30);
        f.providerID = "agent";
        f.eventCount = 40 + i % 50;
        f.title = std::string("Working on ") + kWords[i % 16] + " " + std::to_string(i);
        f.description = std::string("Edited the ") + kWords[(i + 3) % 16] + " document and replied to mail.";
        f.applications = {"Mail", i % 2 ? "Firefox" : "Code", kWords[(i + 5) % 16]};
        std::string body = "## Summary\n";
        for (int k = 0; k < 24; ++k) body += std::string(kWords[(i + k) % 16]) + " progress noted; ";
        f.markdown = body;
        f.sourceSegmentPaths = {"/data/event-stream/segment-" + std::to_string(i) + "/events.jsonl"};
        memories.emplace_back(f);
    }
    // Saving one by one would rewrite the index each time; write it once.
    MemoryStore writer(slot->root);
    Json array = Json::array();
    for (const auto& m : memories) array.push_back(memoryResourceToJSON(m));
    createPrivateDirectories(writer.resourcesURL());
    const std::string bytes = encodePretty(array);
    writeFileAtomically(writer.indexURL(), bytes);
    slot->indexBytes = bytes.size();
    writer.loadRecentPreviews(1);  // builds the preview index and the instructions
    return *slot;
}

double secondsForBaseline(const Folder& f) {
    const auto start = Clock::now();
    {
        Json parsed = parseJSON(readFile(f.root / "index.json"));
        benchmark::DoNotOptimize(parsed);
    }  // freeing the tree is part of the cost, as it is for the store's results
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the operation and the baseline in turns, so both see the same machine load.
template <class Operation>
void measure(benchmark::State& state, const Folder& f, Operation op) {
    double total = 0;
    double baseline = 0;
    secondsForBaseline(f);  // warm the page cache and the allocator for both
    bool baselineFirst = false;  // alternate, so neither side always finds a warm allocator
    for (auto _ : state) {
        if (baselineFirst) {
            state.PauseTiming();
            baseline += secondsForBaseline(f);
            state.ResumeTiming();
        }
        const auto start = Clock::now();
        op();
        total += std::chrono::duration<double>(Clock::now() - start).count();
        if (!baselineFirst) {
            state.PauseTiming();
            baseline += secondsForBaseline(f);
            state.ResumeTiming();
        }
        baselineFirst = !baselineFirst;
    }
    state.counters["vs_json_parse"] = total / baseline;
    state.counters["index_MB"] = static_cast<double>(f.indexBytes) / 1e6;
}

void BM_JsonParseBaseline(benchmark::State& state) {
    const Folder& f = folder(static_cast<int>(state.range(0)));
    measure(state, f, [&] {
        Json parsed = parseJSON(readFile(f.root / "index.json"));
        benchmark::DoNotOptimize(parsed);
    });
}

void BM_LoadCatalogCold(benchmark::State& state) {
    const Folder& f = folder(static_cast<int>(state.range(0)));
    measure(state, f, [&] {
        MemoryStore store(f.root);
        auto all = store.loadInferenceCatalog();
        benchmark::DoNotOptimize(all);
    });
}

void BM_LoadCatalogWarm(benchmark::State& state) {
    const Folder& f = folder(static_cast<int>(state.range(0)));
    MemoryStore store(f.root);
    store.loadInferenceCatalog();
    measure(state, f, [&] {
        auto all = store.loadInferenceCatalog();
        benchmark::DoNotOptimize(all);
    });
}

void BM_SearchCold(benchmark::State& state) {
    const Folder& f = folder(static_cast<int>(state.range(0)));
    measure(state, f, [&] {
        MemoryStore store(f.root);
        auto hits = store.search("deploy 项目进展", {MemoryGranularity::tenMinutes, MemoryGranularity::sixHours}, 20);
        benchmark::DoNotOptimize(hits);
    });
}

void BM_SearchWarm(benchmark::State& state) {
    const Folder& f = folder(static_cast<int>(state.range(0)));
    MemoryStore store(f.root);
    const std::set<MemoryGranularity> both{MemoryGranularity::tenMinutes, MemoryGranularity::sixHours};
    store.search("warm", both, 1);
    measure(state, f, [&] {
        auto hits = store.search("deploy 项目进展", both, 20);
        benchmark::DoNotOptimize(hits);
    });
}

void BM_RecentPreviews(benchmark::State& state) {
    const Folder& f = folder(static_cast<int>(state.range(0)));
    MemoryStore store(f.root);
    measure(state, f, [&] {
        auto previews = store.loadRecentPreviews(400);
        benchmark::DoNotOptimize(previews);
    });
}

// Last: each save adds a memory to the shared folder.
void BM_SaveWarm(benchmark::State& state) {
    const Folder& f = folder(static_cast<int>(state.range(0)));
    MemoryStore store(f.root);
    Timestamp start = Timestamp::fromWholeUnixSeconds(1'714'550'400).addingSeconds(600.0 * 20000);
    auto next = [&] {
        MemoryResource::Fields fields;
        fields.id = Uuid::random();
        fields.windowStartedAt = start;
        fields.windowEndedAt = start.addingSeconds(600);
        fields.createdAt = fields.windowEndedAt;
        fields.providerID = "agent";
        fields.title = "Working on the release";
        fields.description = "Edited the release notes.";
        fields.applications = {"Code"};
        fields.markdown = "## Summary\nrelease progress noted";
        start = start.addingSeconds(600);
        return MemoryResource(fields);
    };
    store.save(next());  // the first save after opening writes both indexes whole
    measure(state, f, [&] { store.save(next()); });
}

}  // namespace

BENCHMARK(BM_JsonParseBaseline)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_LoadCatalogCold)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_LoadCatalogWarm)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_SearchCold)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_SearchWarm)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_RecentPreviews)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_SaveWarm)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(8);

BENCHMARK_MAIN();
