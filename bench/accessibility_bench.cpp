// Rendering and diffing one window tree at the per-traversal limits (about
// 4,000 elements and half a megabyte of text), chunk by chunk as capture does,
// against a plain copy of the same text. The ratios are printed after the
// benchmark table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QuenbyCore/capture/AccessibilitySnapshotter.h"
#include "QuenbyCore/capture/AccessibilityTreeDiffer.h"
#include "support/FakeAccessibility.h"
#include "RatioReporter.h"

namespace {

using namespace quenby;
using testing::FakeAccessibility;
using testing::FakeAccessibilityElement;

constexpr int32_t kPid = 100;
constexpr int kGroups = 64;
constexpr int kLeavesPerGroup = 62;  // 1 + 64 + 64 * 62 = 4,033 elements, under the 4,096 limit

struct LargeWindow {
    FakeAccessibility ax;
    ManualClock clock;  // the time budget never cuts a chunk, so every run does the same work
    std::shared_ptr<FakeAccessibilityElement> application = FakeAccessibilityElement::make({{"AXRole", "AXApplication"}});
    std::shared_ptr<FakeAccessibilityElement> window =
        FakeAccessibilityElement::make({{"AXRole", "AXWindow"}, {"AXTitle", "Quarterly report - Editor"}});
    std::shared_ptr<FakeAccessibilityElement> changing;
    std::unique_ptr<AccessibilitySnapshotter> snapshotter;
    AccessibilityTreeDiffer differ;
    ApplicationContext app{"Editor", kPid, "org.example.Editor", false};
    int flips = 0;

    LargeWindow() {
        application->set("AXFocusedWindow", window->ref());
        for (int g = 0; g < kGroups; ++g) {
            auto group = window->addChild({{"AXRole", "AXGroup"}, {"AXIdentifier", "section-" + std::to_string(g)}});
            for (int i = 0; i < kLeavesPerGroup; ++i) {
                // About 120 characters per line; mixed scripts as real windows have.
                std::string title = "Row " + std::to_string(g) + "." + std::to_string(i) + " 季度报告 revenue and costs ";
                title.resize(88, '.');
                auto leaf = group->addChild({{"AXRole", "AXStaticText"}, {"AXTitle", title}});
                if (g == 10 && i == 10) changing = leaf;
            }
        }
        ax.setApplication(kPid, application);
        snapshotter = std::make_unique<AccessibilitySnapshotter>(ax, clock);
        traverse();  // the scope is known from here on
    }

    // One complete traversal, each chunk through the differ; returns the rendered text.
    std::string traverse() {
        std::string all;
        for (;;) {
            auto ctx = snapshotter->capture(app, std::nullopt, true, false);
            auto tree = differ.context(ctx.accessibilityTree, "org.example.Editor::Quarterly report",
                                       ctx.accessibilityCoverage);
            benchmark::DoNotOptimize(tree);
            if (!all.empty()) all += '\n';
            all += *ctx.accessibilityTree;
            if (!ctx.accessibilityCoverage || ctx.accessibilityCoverage->isComplete ||
                !snapshotter->hasTraversalSession())
                break;
        }
        return all;
    }

    void flip() { changing->set("AXTitle", std::string(++flips % 2 ? "changed title" : "original title")); }
};

LargeWindow& fixture() {
    static LargeWindow w;
    return w;
}

void BM_RenderAndDiffTraversal(benchmark::State& state) {
    auto& w = fixture();
    size_t bytes = 0;
    for (auto _ : state) {
        w.flip();
        bytes = w.traverse().size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["elements"] = static_cast<double>(1 + kGroups + kGroups * kLeavesPerGroup);
}

void BM_DiffChunks(benchmark::State& state) {
    auto& w = fixture();
    // The chunks of one traversal, rendered once.
    std::vector<std::pair<std::string, AccessibilityCaptureCoverage>> chunks;
    AccessibilitySnapshotter snapshotter(w.ax, w.clock);
    for (;;) {
        auto ctx = snapshotter.capture(w.app, std::nullopt, true, false);
        chunks.emplace_back(*ctx.accessibilityTree, *ctx.accessibilityCoverage);
        if (ctx.accessibilityCoverage->isComplete || !snapshotter.hasTraversalSession()) break;
    }
    AccessibilityTreeDiffer differ;
    for (auto _ : state) {
        for (auto& [text, coverage] : chunks) {
            auto tree = differ.context(text, "scope", coverage);
            benchmark::DoNotOptimize(tree);
        }
    }
}

void BM_PlainCopy(benchmark::State& state) {
    const std::string text = fixture().traverse();
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_PlainCopy)->UseRealTime();
BENCHMARK(BM_RenderAndDiffTraversal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DiffChunks)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's real time per iteration for the summary.
}  // namespace

int main(int argc, char** argv) {
    auto seconds = quenby::bench::runBenchmarks(argc, argv);
    if (!seconds) return 1;

    auto& s = *seconds;
    if (!s.count("BM_PlainCopy")) return 0;
    const double copy = s["BM_PlainCopy"];
    for (const char* name : {"BM_RenderAndDiffTraversal", "BM_DiffChunks"}) {
        if (!s.count(name)) continue;
        std::printf("%s: %.2f ms, plain copy of the same text %.3f ms; time ratio %.0fx\n", name + 3, s[name] * 1e3,
                    copy * 1e3, s[name] / copy);
    }
    return 0;
}
