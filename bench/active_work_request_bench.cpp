// Preparing an active-work request after months of use: a stored snapshot of
// 200 items, each with a long milestone and a 5,000-character quote, far more
// than one prompt holds, and one new memory. Baseline: encoding that snapshot
// alone as the store writes it. The ratio is printed after the runs; the
// preparation should stay below twice the baseline.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "QuenbyCore/activework/inference/ActiveWorkIncrementalRequest.h"
#include "RatioReporter.h"

namespace {

using namespace quenby;

const Timestamp kNow = Timestamp::fromWholeUnixSeconds(1'800'000'000);

MemoryResource memory(int n, double endedAgo) {
    MemoryResource::Fields f;
    f.id = Uuid::random();
    f.windowEndedAt = kNow.addingSeconds(-endedAgo);
    f.windowStartedAt = f.windowEndedAt.addingSeconds(-600);
    f.createdAt = f.windowEndedAt;
    f.providerID = "agent";
    f.eventCount = 40;
    f.title = "整理周报 " + std::to_string(n);
    f.description = "编辑了周报文档并回复邮件。";
    f.applications = {"org.gnome.TextEditor", "firefox"};
    f.markdown = "## 记录\n";
    for (int k = 0; k < 40; ++k) f.markdown += "- 第" + std::to_string(k) + "项：继续推进周报，已记录进展。\n";
    return MemoryResource(std::move(f));
}

struct World {
    std::vector<MemoryResource> catalog;
    ActiveWorkSnapshot previous;
    AmbrelPresentationState presentation;

    World() {
        for (int n = 0; n < 24; ++n) catalog.push_back(memory(n, 600.0 * (30 - n)));
        ActiveWorkInferenceCoverage coverage;
        for (const MemoryResource& m : catalog)
            coverage.reviewedVersions[m.id().string()] = ActiveWorkIncrementalPolicy::revision(m);
        coverage.feedbackFingerprint = ActiveWorkIncrementalPolicy::feedbackFingerprint(presentation);
        catalog.push_back(memory(24, 0));  // the one new memory

        std::vector<ActiveWorkItem> items;
        for (int n = 0; n < 200; ++n) {
            ActiveWorkItem i;
            i.id = Uuid::random();
            i.stableKey = "item-" + std::to_string(n);
            i.title = "事项" + std::to_string(n);
            i.currentMilestone = "已完成第" + std::to_string(n) + "部分的整理，" + std::string(560, 'm');
            i.blocker = "等待确认" + std::string(200, 'b');
            i.evidenceSummary = "周报记录";
            i.lastMeaningfulActivityAt = kNow.addingSeconds(-86400.0 * 90 + 3600.0 * n);
            i.confidence = 0.8;
            i.evidence = {ActiveWorkEvidence::make(catalog[n % 24].id(), "/m.md", catalog[n % 24].windowStartedAt(),
                                                   catalog[n % 24].windowEndedAt(), "t", "d", {}, 1)};
            std::string quote;
            for (int c = 0; c < 5000; ++c) quote += c % 7 == 6 ? "。" : "周";
            i.latestEvidence = std::vector<ActiveWorkObservationEvidence>{ActiveWorkObservationEvidence::make(
                {{Uuid::random().string()}, "typed_text"}, std::move(quote), i.lastMeaningfulActivityAt)};
            items.push_back(std::move(i));
        }
        previous = ActiveWorkSnapshot::make(ActiveWorkSnapshot::currentSchemaVersion, kNow.addingSeconds(-60),
                                            "agent", {}, kNow.addingSeconds(-600), std::move(items));
        previous.inferenceCoverage = std::move(coverage);
    }
};

const World& world() {
    static const World w;
    return w;
}

void BM_PrepareFrom200ItemSnapshot(benchmark::State& state) {
    const World& w = world();
    for (auto _ : state) {
        auto request = ActiveWorkIncrementalRequest::prepare(w.catalog, w.previous, w.presentation, {}, kNow, false,
                                                             {}, std::nullopt);
        benchmark::DoNotOptimize(request.prompt.data());
    }
}

void BM_EncodeSnapshot(benchmark::State& state) {
    const World& w = world();
    for (auto _ : state) {
        std::string encoded = encodeActiveWorkFile(w.previous);
        benchmark::DoNotOptimize(encoded.data());
    }
}

BENCHMARK(BM_EncodeSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrepareFrom200ItemSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    auto seconds = quenby::bench::runBenchmarks(argc, argv);
    if (!seconds) return 1;
    auto& s = *seconds;
    if (!s.count("BM_EncodeSnapshot") || !s.count("BM_PrepareFrom200ItemSnapshot")) return 0;
    std::printf("PrepareFrom200ItemSnapshot: %.2f ms, encoding the snapshot alone %.2f ms; time ratio %.2fx\n",
                s["BM_PrepareFrom200ItemSnapshot"] * 1e3, s["BM_EncodeSnapshot"] * 1e3,
                s["BM_PrepareFrom200ItemSnapshot"] / s["BM_EncodeSnapshot"]);
    return 0;
}
