// Building a ten-minute memory request against loading the same window's
// events from the segment store, as a ratio (goal: below 1). The window holds
// clicks and selections in an editor, or the realistic mix with accessibility
// trees, spread evenly over the ten minutes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/memory/questions/HistorySegmentStore.h"
#include "QuenbyCore/memory/prompts/MemoryPrompts.h"
#include "support/TempDir.h"
#include "RatioReporter.h"
#include "RealisticEvents.h"

namespace {

using namespace quenby;

const Timestamp kStart = Timestamp::fromWholeUnixSeconds(1714554000);

std::vector<HistoryEvent> windowEvents(int count) {
    std::vector<HistoryEvent> events;
    for (int i = 0; i < count; ++i) {
        HistoryEvent e;
        e.id = Uuid::random();
        e.timestamp = Timestamp::fromMicroseconds(kStart.microseconds() + int64_t(i) * 600'000'000 / count);
        e.kind = i % 3 ? HistoryEventKind::mouseClick : HistoryEventKind::selectionChanged;
        e.application = ApplicationContext{};
        e.application->name = "Editor";
        e.application->bundleIdentifier = "org.gnome.TextEditor";
        e.window = WindowContext{};
        e.window->title = "notes-" + std::to_string(i % 7) + ".md";
        if (i % 3 == 0) {
            e.selection = SelectionContext{};
            e.selection->selectedText = "selected paragraph number " + std::to_string(i);
        }
        events.push_back(e);
    }
    return events;
}

// The mix the capture records (see RealisticEvents.h), spread over the window.
std::vector<HistoryEvent> realisticWindowEvents(int count) {
    std::mt19937 rng(12345);
    std::vector<HistoryEvent> events;
    for (int i = 0; i < count; ++i) {
        const Timestamp t = Timestamp::fromMicroseconds(kStart.microseconds() + int64_t(i) * 600'000'000 / count);
        events.push_back(bench::realisticEvent(rng, t));
    }
    return events;
}

// Each iteration loads the window once and builds the request once, back to
// back, so both see the same machine load; the ratio compares the fastest of
// each over the run, the least disturbed measurement of either.
void BuildRequestVersusLoad(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    quenby::testing::TempDir dir;
    ManualClock clock{Timestamp::fromWholeUnixSeconds(1714554000 + 3600)};
    auto store = makeHistorySegmentStore(dir / "event-stream", 600, clock);
    const auto events = state.range(1) ? realisticWindowEvents(count) : windowEvents(count);
    for (const auto& e : events) store->append(e);
    store->close();
    const Timestamp end = Timestamp::fromWholeUnixSeconds(1714554600);
    if (store->loadEvents(kStart, end).size() != events.size()) state.SkipWithError("wrong event count");
    double bestLoad = std::numeric_limits<double>::infinity();
    double bestBuild = bestLoad;
    for (auto _ : state) {
        const double load = bench::secondsOf([&] { benchmark::DoNotOptimize(store->loadEvents(kStart, end)); });
        const double build = bench::secondsOf(
            [&] { benchmark::DoNotOptimize(MemoryPromptBuilder::buildTenMinuteRequest(events, kStart, end, {}, {})); });
        bestLoad = std::min(bestLoad, load);
        bestBuild = std::min(bestBuild, build);
        state.SetIterationTime(load + build);
    }
    state.counters["load_ms"] = bestLoad * 1e3;
    state.counters["build_ms"] = bestBuild * 1e3;
    state.counters["build/load"] = bestBuild / bestLoad;
}
// Second argument: 0 for clicks and selections, 1 for the realistic mix.
BENCHMARK(BuildRequestVersusLoad)
    ->ArgNames({"events", "realistic"})
    ->Args({600, 0})
    ->Args({2000, 0})
    ->Args({5000, 0})
    ->Args({600, 1})
    ->Args({2000, 1})
    ->MinTime(3.0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Prints each size's ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const auto at = [&](const char* name) { return run.counters.at(name).value; };
            char line[200];
            std::snprintf(line, sizeof line,
                          "ten-minute request, %s: build %.2f ms, load %.2f ms; time ratio %.2fx (goal < 1.00x)",
                          run.run_name.args.c_str(), at("build_ms"), at("load_ms"), at("build/load"));
            lines.emplace_back(line);
        }
    }
    std::vector<std::string> lines;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& line : reporter.lines) std::printf("%s\n", line.c_str());
    return 0;
}
