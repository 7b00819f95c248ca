// Finding the 10-minute windows that need a memory over a year of history
// (52,560 windows, recorded on working days with gaps, memories for most of
// them, a few work markers in the marker store) against the plain listing of the segment folders,
// as a ratio. The parts of the search (recorded windows from the segment
// metadata, memory windows and the catalog from the cached index) are timed
// too, so a regression shows where it lies. The index is warm in the
// long-lived memory store, as in the application; the first call of a fresh
// store (parsing the index) is reported separately.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/markers/WorkMarkerStore.h"
#include "QuenbyCore/memory/questions/HistorySegmentStore.h"
#include "QuenbyCore/memory/worker/MemorySchedule.h"
#include "QuenbyCore/memory/store/MemoryStore.h"
#include "QuenbyCore/memory/worker/MemoryWorker.h"
#include "QuenbyCore/memory/MemoryWorkerTestSupport.h"
#include "support/TempDir.h"
#include "MemoryIndexFixture.h"
#include "PlainFile.h"
#include "RatioReporter.h"

namespace {

using namespace quenby;
namespace fs = std::filesystem;

// Monday 2025-01-06T00:00:00Z; 365 days of 144 windows.
constexpr int64_t kYearStart = 1736121600;
constexpr int kDays = 365;
constexpr int kWindowsPerDay = 144;

HistoryEvent editorEvent(std::mt19937& rng, Timestamp t) {
    HistoryEvent e;
    e.id = Uuid::random();
    e.timestamp = t;
    e.kind = HistoryEventKind::selectionChanged;
    e.application = ApplicationContext{};
    e.application->name = "Editor";
    e.application->bundleIdentifier = "org.gnome.TextEditor";
    e.window = WindowContext{};
    e.window->title = "notes-" + std::to_string(rng() % 40) + ".md — 项目进度";
    e.selection = SelectionContext{};
    e.selection->selectedText = "selected paragraph " + std::to_string(rng());
    return e;
}

std::string memoryBody(std::mt19937& rng) {
    std::string body = "## Memory summary\n编辑了项目进度文档并检查了发布说明。\n\n## Recording summary\n";
    for (int i = 0; i < 12; ++i)
        body += "### Task " + std::to_string(rng() % 100) +
                "\n- Edited notes.md section on release checks; confirmed the values with the team.\n";
    return body;
}

WorkMarker markerAt(Timestamp t, const Uuid& eventID) {
    WorkMarker m;
    m.id = Uuid::random();
    m.occurredAt = t;
    m.observedAt = t;
    m.application = ApplicationContext{};
    m.application->name = "Editor";
    m.application->bundleIdentifier = "org.gnome.TextEditor";
    m.sourceEventIDs = {eventID};
    m.revision = 1;
    return m;
}

struct YearFixture {
    quenby::testing::TempDir temp;
    fs::path eventStream = temp / "event-stream";
    fs::path memoriesRoot = temp / "memories";
    std::shared_ptr<markers::WorkMarkerStore> markers = std::make_shared<markers::WorkMarkerStore>(temp / "work-markers");
    size_t markerCount = 0;
    Timestamp now;
    size_t segmentCount = 0;
    size_t memoryCount = 0;
    std::vector<MemoryWindow> expectedMissing;

    explicit YearFixture(int days = kDays) : now(Timestamp::fromWholeUnixSeconds(kYearStart + int64_t(days) * 86400 + 120)) {
        std::mt19937 rng(20250106);
        std::uniform_real_distribution<double> unit(0, 1);
        createPrivateDirectories(eventStream / "segments");
        createPrivateDirectories(memoriesRoot);
        std::vector<MemoryResource> memories;
        for (int day = 0; day < days; ++day) {
            const bool weekday = day % 7 < 5;
            for (int slot = 0; slot < kWindowsPerDay; ++slot) {
                // Working hours 08:00-19:00 with gaps; now and then an evening or a weekend.
                const bool workingHours = slot >= 48 && slot < 114;
                const double share = weekday ? (workingHours ? 0.85 : 0.03) : (workingHours ? 0.08 : 0.01);
                if (unit(rng) >= share) continue;
                const int64_t start = kYearStart + int64_t(day) * 86400 + int64_t(slot) * 600;
                const Timestamp windowStart = Timestamp::fromWholeUnixSeconds(start);
                const Timestamp windowEnd = windowStart.addingSeconds(600);
                const HistoryEvent event = editorEvent(rng, windowStart.addingSeconds(37));
                const std::string name = SegmentStore::segmentName(windowStart);
                const fs::path directory = eventStream / "segments" / name;
                fs::create_directory(directory);
                bench::writePlainFile(directory / "events.jsonl", encodeJSON(event) + "\n");
                bench::writePlainFile(directory / "metadata.json",
                           encodeJSON(SegmentMetadata(windowStart, event.timestamp, 1, 1), {.pretty = true}));
                ++segmentCount;

                // A marker on about one recorded window in 150.
                std::optional<WorkMarker> marker;
                if (rng() % 150 == 0) {
                    marker = markerAt(event.timestamp, event.id);
                    markers->insert(*marker);
                    ++markerCount;
                }
                const bool hasMemory = unit(rng) < 0.96;
                if (!hasMemory) {
                    expectedMissing.push_back({MemoryGranularity::tenMinutes, windowStart, windowEnd});
                    continue;
                }
                MemoryResource::Fields f;
                f.id = Uuid::random();
                f.createdAt = windowEnd.addingSeconds(90);
                f.windowStartedAt = windowStart;
                f.windowEndedAt = windowEnd;
                f.providerID = "fake";
                f.eventCount = 1;
                f.title = "编辑项目进度 " + std::to_string(rng() % 1000);
                f.description = "Edited the release notes and checked the progress table.";
                f.applications = {"org.gnome.TextEditor"};
                f.sourceEventIDs = {event.id};
                f.sourceSegmentPaths = {(directory / "events.jsonl").string()};
                f.markdown = memoryBody(rng);
                if (marker) {
                    // Half of the marked memories already hold their marker unchanged.
                    if (rng() % 2 == 0)
                        f.workMarkers = std::vector<MemoryWorkMarker>{{*marker, "看到了进度表", {event.id}}};
                    else
                        expectedMissing.push_back({MemoryGranularity::tenMinutes, windowStart, windowEnd});
                }
                memories.emplace_back(std::move(f));
            }
        }
        // A rollup for every 6-hour window with children, citing them all.
        bench::addSixHourRollups(memories, [&] { return memoryBody(rng); });
        bench::writeMemoryIndex(memoriesRoot / "index.json", memories);
        memoryCount = memories.size();
        std::sort(expectedMissing.begin(), expectedMissing.end(),
                  [](const MemoryWindow& a, const MemoryWindow& b) { return a.startedAt < b.startedAt; });
        std::fprintf(stderr, "fixture: %zu segments, %zu memories, %zu markers, %zu index bytes, %zu missing\n",
                     segmentCount, memoryCount, markerCount,
                     static_cast<size_t>(fs::file_size(memoriesRoot / "index.json")), expectedMissing.size());
    }

    Timestamp cutoff() const {
        return MemorySchedule::latestCompletedWindow(MemoryGranularity::tenMinutes, now).endedAt;
    }
};

YearFixture& fixture() {
    static YearFixture f;
    return f;
}

YearFixture& dayFixture() {
    static YearFixture f(1);
    return f;
}

// The real clock a minute on: the segment store compares it with the files'
// change times to tell which have settled, and the minute's pass runs about a
// minute after the writer's last change.
class MinuteAheadClock final : public Clock {
public:
    Timestamp now() const override { return SystemClock::shared().now().addingSeconds(60); }
    double uptime() const override { return SystemClock::shared().uptime() + 60; }
};

const Clock& minuteAhead() {
    static const MinuteAheadClock clock;
    return clock;
}

// A worker over the fixture; its memory store keeps the parsed index between calls.
struct WorkerOverYear {
    explicit WorkerOverYear(YearFixture& history = fixture()) : year(history) {}
    YearFixture& year;
    ManualClock clock{year.now};
    std::unique_ptr<SegmentStore> segments = makeHistorySegmentStore(year.eventStream, 600, minuteAhead());
    MemoryStore memories{year.memoriesRoot};
    AgentBindingSettingsStore settings{year.temp.path()};
    worker_testing::OpenGate gate;
    MemoryWorker worker{*segments,    settings, memories, nullptr, std::make_shared<worker_testing::ScriptedCloud>(),
                        year.markers, clock};

    std::vector<MemoryWindow> missing() {
        return worker.missingTenMinuteWindows(year.now, year.cutoff(), std::numeric_limits<int64_t>::max(), gate);
    }
};

void BM_MissingWindows(benchmark::State& state) {
    WorkerOverYear w;
    if (w.missing() != w.year.expectedMissing) state.SkipWithError("wrong missing windows");
    for (auto _ : state) benchmark::DoNotOptimize(w.missing());
}

// A program started afresh: the segment store reads its kept index, the memory
// store is the long-lived one. The program keeps its stores until it quits, so
// taking them down is not timed.
void BM_MissingWindows_FreshSegmentStore(benchmark::State& state) {
    WorkerOverYear w;
    if (w.missing() != w.year.expectedMissing) state.SkipWithError("wrong missing windows");
    for (auto _ : state) {
        auto segments = makeHistorySegmentStore(w.year.eventStream, 600, minuteAhead());
        auto worker = std::make_unique<MemoryWorker>(*segments, w.settings, w.memories, nullptr,
                                                     std::make_shared<worker_testing::ScriptedCloud>(), w.year.markers,
                                                     w.clock);
        benchmark::DoNotOptimize(
            worker->missingTenMinuteWindows(w.year.now, w.year.cutoff(), std::numeric_limits<int64_t>::max(), w.gate));
        state.PauseTiming();
        worker.reset();
        segments.reset();
        state.ResumeTiming();
    }
}

// The minute's pass after the writer added one new segment since the last pass.
void passesAfterNewSegments(benchmark::State& state, YearFixture& history) {
    WorkerOverYear w(history);
    w.missing();
    int64_t minute = 0;
    std::mt19937 rng(7);
    std::vector<fs::path> added;
    const int64_t after = history.now.wholeUnixSeconds() - 120;
    for (auto _ : state) {
        state.PauseTiming();
        const Timestamp start = Timestamp::fromWholeUnixSeconds(after + 600 * minute++);
        const HistoryEvent event = editorEvent(rng, start.addingSeconds(5));
        const fs::path directory = history.eventStream / "segments" / SegmentStore::segmentName(start);
        fs::create_directory(directory);
        bench::writePlainFile(directory / "events.jsonl", encodeJSON(event) + "\n");
        bench::writePlainFile(directory / "metadata.json",
                   encodeJSON(SegmentMetadata(start, event.timestamp, 1, 1), {.pretty = true}));
        added.push_back(directory);
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.missing());
    }
    for (const auto& directory : added) fs::remove_all(directory);
}

void BM_MissingWindows_AfterNewSegment(benchmark::State& state) { passesAfterNewSegments(state, fixture()); }

// Baselines of the above: the same passes over a store holding one working day,
// and a pass over it when nothing changed.
void BM_MissingWindows_OneDayAfterNewSegment(benchmark::State& state) { passesAfterNewSegments(state, dayFixture()); }

void BM_MissingWindows_OneDay(benchmark::State& state) {
    WorkerOverYear w(dayFixture());
    if (w.missing() != w.year.expectedMissing) state.SkipWithError("wrong missing windows");
    for (auto _ : state) benchmark::DoNotOptimize(w.missing());
}

// The minute's other search: 6-hour windows whose rollup does not cite every child.
// The kept worker's repeated passes: its first, which parses the index, is not timed.
void staleSixHourPasses(benchmark::State& state, YearFixture& history) {
    WorkerOverYear w(history);
    w.worker.staleSixHourWindows(w.year.now, 1, w.gate);
    for (auto _ : state) benchmark::DoNotOptimize(w.worker.staleSixHourWindows(w.year.now, 1, w.gate));
}
void BM_StaleSixHourWindows(benchmark::State& state) { staleSixHourPasses(state, fixture()); }
void BM_StaleSixHourWindows_OneDay(benchmark::State& state) { staleSixHourPasses(state, dayFixture()); }
// The same pass after a memory was written through the same store, as the
// worker writes one every ten minutes of work: the kept worker sees a new
// catalog each time. The memory written is the latest 10-minute one again,
// so the fixture keeps its content for the benchmarks after this one.
void BM_StaleSixHourWindows_AfterCatalogChange(benchmark::State& state) {
    WorkerOverYear w;
    w.worker.staleSixHourWindows(w.year.now, 1, w.gate);
    const auto latest = w.memories.loadRecent(1, MemoryGranularity::tenMinutes);
    if (latest.empty()) state.SkipWithError("no memory to write again");
    for (auto _ : state) {
        state.PauseTiming();
        w.memories.save(latest.front());
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.worker.staleSixHourWindows(w.year.now, 1, w.gate));
    }
}

void BM_MissingWindows_FreshStore(benchmark::State& state) {
    for (auto _ : state) {
        WorkerOverYear w;
        benchmark::DoNotOptimize(w.missing());
    }
}

void BM_Part_RecordedWindows(benchmark::State& state) {
    WorkerOverYear w;
    w.segments->recordedWindows(MemoryGranularity::tenMinutes, w.year.cutoff());
    for (auto _ : state)
        benchmark::DoNotOptimize(w.segments->recordedWindows(MemoryGranularity::tenMinutes, w.year.cutoff()));
}

// The segment store's part of a fresh start: its kept index read, the folders listed (taking it down untimed).
void BM_Part_FreshRecordedWindows(benchmark::State& state) {
    WorkerOverYear w;
    w.missing();
    for (auto _ : state) {
        auto segments = makeHistorySegmentStore(w.year.eventStream, 600, minuteAhead());
        benchmark::DoNotOptimize(segments->recordedWindows(MemoryGranularity::tenMinutes, w.year.cutoff()));
        state.PauseTiming();
        segments.reset();
        state.ResumeTiming();
    }
}

void BM_Part_MemoryWindows(benchmark::State& state) {
    WorkerOverYear w;
    w.memories.windows(MemoryGranularity::tenMinutes);
    for (auto _ : state) benchmark::DoNotOptimize(w.memories.windows(MemoryGranularity::tenMinutes));
}

void BM_Part_InferenceCatalog(benchmark::State& state) {
    WorkerOverYear w;
    w.memories.loadInferenceCatalog();
    for (auto _ : state) benchmark::DoNotOptimize(w.memories.loadInferenceCatalog());
}

// Reference for the recorded windows: listing the folders and reading every
// segment's metadata file, without decoding it; the floor of a search that
// reads each segment's cache.
void BM_Part_ReadAllMetadataFiles(benchmark::State& state) {
    auto& year = fixture();
    for (auto _ : state) {
        size_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(year.eventStream / "segments"))
            bytes += readFile(entry.path() / "metadata.json").size();
        benchmark::DoNotOptimize(bytes);
    }
}

// Reference for the kept index: listing the folders and taking the stamp of
// every segment's metadata file; the floor of a search that checks each file.
void BM_Part_StatAllMetadataFiles(benchmark::State& state) {
    auto& year = fixture();
    for (auto _ : state) {
        size_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(year.eventStream / "segments"))
            bytes += fs::file_size(entry.path() / "metadata.json");
        benchmark::DoNotOptimize(bytes);
    }
}

// Baseline: the plain listing of the segment folders.
void BM_ListSegmentFolders(benchmark::State& state) {
    auto& year = fixture();
    for (auto _ : state) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(year.eventStream / "segments"))
            names.push_back(entry.path().filename().string());
        if (names.size() != year.segmentCount) state.SkipWithError("wrong segment count");
        benchmark::DoNotOptimize(names);
    }
}

BENCHMARK(BM_ListSegmentFolders)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_MissingWindows)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Part_RecordedWindows)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Part_FreshRecordedWindows)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Part_ReadAllMetadataFiles)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Part_StatAllMetadataFiles)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Part_MemoryWindows)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Part_InferenceCatalog)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_MissingWindows_FreshSegmentStore)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_MissingWindows_FreshStore)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_MissingWindows_OneDay)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_MissingWindows_OneDayAfterNewSegment)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_MissingWindows_AfterNewSegment)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_StaleSixHourWindows_OneDay)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_StaleSixHourWindows)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
// Each pass follows an untimed write of the year's whole index.
BENCHMARK(BM_StaleSixHourWindows_AfterCatalogChange)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

// Keeps each benchmark's real time per iteration for the summary.
}  // namespace

int main(int argc, char** argv) {
    // Written before the first benchmark, so their files have settled when the passes run.
    fixture();
    dayFixture();
    auto seconds = quenby::bench::runBenchmarks(argc, argv);
    if (!seconds) return 1;

    auto& s = *seconds;
    const char* baseline = "BM_ListSegmentFolders";
    if (!s.count(baseline)) return 0;
    for (const char* name : {"BM_MissingWindows", "BM_MissingWindows_FreshSegmentStore", "BM_Part_RecordedWindows", "BM_Part_FreshRecordedWindows",
                             "BM_Part_ReadAllMetadataFiles", "BM_Part_StatAllMetadataFiles", "BM_Part_MemoryWindows", "BM_Part_InferenceCatalog",
                             "BM_MissingWindows_FreshStore"}) {
        if (!s.count(name)) continue;
        const std::string n = name;
        const bool goal = n == "BM_MissingWindows" || n == "BM_MissingWindows_FreshSegmentStore";
        std::printf("%s: %.2f ms, listing %.2f ms; time ratio %.2fx%s\n", name + 3, s[name] * 1e3, s[baseline] * 1e3,
                    s[name] / s[baseline], goal ? " (goal <= 2.00x)" : "");
    }
    const char* day = "BM_MissingWindows_OneDay";
    const char* afterNew = "BM_MissingWindows_AfterNewSegment";
    const char* dayAfterNew = "BM_MissingWindows_OneDayAfterNewSegment";
    if (s.count(dayAfterNew) && s.count(afterNew))
        std::printf("MissingWindows_AfterNewSegment: %.3f ms, the same over a day of history %.3f ms; time ratio %.2fx "
                    "(goal <= 1.20x)\n",
                    s[afterNew] * 1e3, s[dayAfterNew] * 1e3, s[afterNew] / s[dayAfterNew]);
    const char* stale = "BM_StaleSixHourWindows";
    const char* staleDay = "BM_StaleSixHourWindows_OneDay";
    const char* staleChanged = "BM_StaleSixHourWindows_AfterCatalogChange";
    if (s.count(stale) && s.count(staleDay))
        std::printf("StaleSixHourWindows: %.4f ms, the same over a day of history %.4f ms; time ratio %.2fx\n",
                    s[stale] * 1e3, s[staleDay] * 1e3, s[stale] / s[staleDay]);
    if (s.count(staleChanged))
        std::printf("StaleSixHourWindows_AfterCatalogChange: %.2f ms, listing %.2f ms; time ratio %.2fx (goal <= 2.00x)\n",
                    s[staleChanged] * 1e3, s[baseline] * 1e3, s[staleChanged] / s[baseline]);
    if (s.count(day) && s.count(afterNew))
        std::printf("MissingWindows_AfterNewSegment: %.3f ms, a pass over a day of history with nothing new %.3f ms; "
                    "time ratio %.2fx\n",
                    s[afterNew] * 1e3, s[day] * 1e3, s[afterNew] / s[day]);
    return 0;
}
