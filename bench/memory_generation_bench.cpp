// Building a ten-minute memory request against loading the same window's
// events from the segment store, as a ratio (goal: below 1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/memory/HistorySegmentStore.h"
#include "QuenbyCore/memory/MemoryPrompts.h"
#include "support/TempDir.h"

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

template <class F>
double seconds(F&& f, int repeat) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < repeat; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / repeat;
}

void BuildRequestVersusLoad(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    quenby::testing::TempDir dir;
    ManualClock clock{Timestamp::fromWholeUnixSeconds(1714554000 + 3600)};
    auto store = makeHistorySegmentStore(dir / "event-stream", 600, clock);
    const auto events = windowEvents(count);
    for (const auto& e : events) store->append(e);
    const Timestamp end = Timestamp::fromWholeUnixSeconds(1714554600);
    double ratio = 0;
    for (auto _ : state) {
        const double load = seconds([&] { benchmark::DoNotOptimize(store->loadEvents(kStart, end)); }, 3);
        const double build = seconds(
            [&] { benchmark::DoNotOptimize(MemoryPromptBuilder::buildTenMinuteRequest(events, kStart, end, {}, {})); },
            3);
        ratio = build / load;
    }
    state.counters["build/load"] = ratio;
}
BENCHMARK(BuildRequestVersusLoad)->Arg(600)->Arg(2000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
