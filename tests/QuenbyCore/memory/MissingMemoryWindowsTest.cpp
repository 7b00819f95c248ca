#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "MemoryWorkerTestSupport.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/markers/WorkMarkerStore.h"
#include "QuenbyCore/memory/worker/MemoryWorker.h"

namespace quenby {
namespace {

using namespace worker_testing;
using evidence_testing::at;
using evidence_testing::uuid;

WorkMarker marker(int n, double seconds, int64_t revision = 1) {
    WorkMarker m;
    m.id = uuid(6000 + n);
    m.occurredAt = at(seconds);
    m.observedAt = at(seconds);
    m.revision = revision;
    return m;
}

MemoryResource memoryOf(int n, double start, std::vector<WorkMarker> held = {}) {
    MemoryResource::Fields f;
    f.id = uuid(7000 + n);
    f.createdAt = at(start + 700);
    f.windowStartedAt = at(start);
    f.windowEndedAt = at(start + 600);
    f.providerID = "fake";
    f.title = "Memory " + std::to_string(n);
    f.description = "Edited notes.";
    f.applications = {"org.gnome.TextEditor"};
    f.markdown = "## Memory summary\nEdited.";
    if (!held.empty()) {
        f.workMarkers = std::vector<MemoryWorkMarker>{};
        for (auto& m : held) f.workMarkers->push_back({m, std::nullopt, {}});
    }
    return MemoryResource(std::move(f));
}

// Marker staleness at the window bounds, revisions and cancellations, beside
// a window without a memory, each window returned once.
TEST(MissingMemoryWindowsTest, MarkerStalenessAtBoundsAndNoRepeats) {
    DataRoot root;
    for (int i = 0; i < 6; ++i) root.record(i + 1, i * 600 + 30);
    root.clock.set(at(3700));
    auto markers = std::make_shared<Markers>();
    WorkMarker cancelled = marker(5, 2500);
    cancelled.cancelledAt = at(2600);
    markers->markers = {marker(1, 0), marker(2, 1199), marker(3, 1300, 2), marker(4, 1800),
                        cancelled,    marker(6, 3100), marker(7, 5000)};

    root.memories.save(memoryOf(1, 0));                           // holds no marker: stale
    root.memories.save(memoryOf(2, 600, {marker(2, 1199)}));      // holds its marker unchanged
    root.memories.save(memoryOf(3, 1200, {marker(3, 1300, 1)}));  // marker revised since: stale
    root.memories.save(memoryOf(4, 1800));                        // marker at its very start: stale
    root.memories.save(memoryOf(5, 2400));                        // only a cancelled marker
    // 3000: no memory, missing once although a marker lies in it.

    OpenGate gate;
    MemoryWorker worker(*root.segments, root.settings, root.memories, nullptr, std::make_shared<ScriptedCloud>(),
                        markers, root.clock);
    const auto missing = worker.missingTenMinuteWindows(root.clock.now(), root.clock.now(), INT64_MAX, gate);
    EXPECT_EQ(missing,
              (std::vector<MemoryWindow>{tenMinutes(0), tenMinutes(1200), tenMinutes(1800), tenMinutes(3000)}));
    EXPECT_EQ(worker.missingTenMinuteWindows(root.clock.now(), root.clock.now(), 2, gate),
              (std::vector<MemoryWindow>{tenMinutes(0), tenMinutes(1200)}));

    markers->markers.clear();
    EXPECT_EQ(worker.missingTenMinuteWindows(root.clock.now(), root.clock.now(), INT64_MAX, gate),
              std::vector<MemoryWindow>{tenMinutes(3000)});
}

// A worker kept between searches remembers what it found and looks again only
// at what may have changed; it must answer as a fresh worker on fresh stores
// does while the history, the memories, the markers and the clock change.
TEST(MissingMemoryWindowsTest, AKeptWorkerAnswersAsAFreshOneAsEverythingChanges) {
    DataRoot root;
    for (int i = 0; i < 12; ++i)
        if (i != 6) root.record(i + 1, i * 600 + 30);
    root.segments->close();
    root.clock.set(at(12 * 600 + 60));
    auto markers = std::make_shared<Markers>();
    markers->markers = {marker(1, 1300)};
    root.memories.save(memoryOf(1, 0));
    root.memories.save(memoryOf(2, 1200));
    OpenGate gate;
    MemoryWorker kept(*root.segments, root.settings, root.memories, nullptr, std::make_shared<ScriptedCloud>(),
                      markers, root.clock);
    const auto search = [&](MemoryWorker& worker, int64_t maximum) {
        return worker.missingTenMinuteWindows(root.clock.now(), root.clock.now(), maximum, gate);
    };
    const auto fresh = [&](int64_t maximum) {
        auto segments = makeHistorySegmentStore(root.dir / "event-stream", 600, root.clock);
        MemoryStore memories{root.dir / "memories"};
        MemoryWorker worker(*segments, root.settings, memories, nullptr, std::make_shared<ScriptedCloud>(), markers,
                            root.clock);
        return search(worker, maximum);
    };
    const auto removeSegment = [&](double start) {
        std::filesystem::remove_all(root.dir / "event-stream" / "segments" / SegmentStore::segmentName(at(start)));
    };

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"a new segment, the clock past its end", [&] {
             root.record(20, 12 * 600 + 30);
             root.clock.set(at(13 * 600 + 60));
         }},
        {"the clock on by an hour without events", [&] { root.clock.set(at(19 * 600 + 60)); }},
        {"a memory for a missing window", [&] { root.memories.save(memoryOf(3, 600)); }},
        {"a marker in a window with a memory", [&] { markers->markers.push_back(marker(2, 30)); }},
        {"that memory now holds it", [&] { root.memories.save(memoryOf(4, 0, {marker(2, 30)})); }},
        {"a late event in an old window that had none", [&] { root.record(21, 6 * 600 + 10); }},
        {"the writer closed", [&] { root.segments->close(); }},
        {"a segment deleted", [&] { removeSegment(5 * 600); }},
        {"a segment with a memory deleted", [&] { removeSegment(600); }},
        {"the clock back before the last windows", [&] { root.clock.set(at(8 * 600 + 60)); }},
        {"the clock on again", [&] { root.clock.set(at(20 * 600)); }},
        {"the markers gone", [&] { markers->markers.clear(); }},
        {"the memories cleared", [&] { root.memories.clearAll(); }},
        {"the history cleared", [&] { root.segments->clearAllHistory(); }},
        {"a new first segment", [&] { root.record(22, 18 * 600 + 5); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        const auto expected = fresh(INT64_MAX);
        EXPECT_EQ(search(kept, INT64_MAX), expected);
        const auto firstTwo = fresh(2);
        EXPECT_EQ(search(kept, 2), firstTwo);
    }
    EXPECT_EQ(search(kept, INT64_MAX), std::vector<MemoryWindow>{tenMinutes(18 * 600)});
}

// The marker store's records, counting its reads.
struct CountedMarkerStore final : WorkMarkerSource {
    explicit CountedMarkerStore(std::filesystem::path root) : store(std::move(root)) {}
    markers::WorkMarkerStore store;
    mutable std::atomic<int> reads = 0;
    std::vector<WorkMarker> loadAll() const override {
        ++reads;
        return store.loadAll();
    }
    std::unique_ptr<WorkMarkerChanges> watchChanges() const override { return store.watchChanges(); }
};

// The kept worker reads the marker records again only after one may have
// changed, however it changed, and then answers as a fresh worker does.
TEST(MissingMemoryWindowsTest, AKeptWorkerReadsTheMarkersOnlyAfterARecordChanged) {
    DataRoot root;
    for (int i = 0; i < 4; ++i) root.record(i + 1, i * 600 + 30);
    root.segments->close();
    root.clock.set(at(4 * 600 + 60));
    root.memories.save(memoryOf(1, 0));
    root.memories.save(memoryOf(2, 600));
    auto source = std::make_shared<CountedMarkerStore>(root.dir / "work-markers");
    OpenGate gate;
    MemoryWorker kept(*root.segments, root.settings, root.memories, nullptr, std::make_shared<ScriptedCloud>(),
                      source, root.clock);
    const auto search = [&](MemoryWorker& worker) {
        return worker.missingTenMinuteWindows(root.clock.now(), root.clock.now(), INT64_MAX, gate);
    };
    const auto fresh = [&] {
        MemoryWorker worker(*root.segments, root.settings, root.memories, nullptr, std::make_shared<ScriptedCloud>(),
                            source, root.clock);
        return search(worker);
    };
    const auto writeInPlace = [&](const Uuid& id, const std::string& bytes) {
        // Not the store's atomic replacement: the file is rewritten where it is.
        std::ofstream out(source->store.recordURL(id), std::ios::binary | std::ios::trunc);
        out << bytes;
    };
    WorkMarker revised = marker(2, 700, 2);

    const std::vector<std::tuple<const char*, std::function<void()>, std::vector<MemoryWindow>>> changes = {
        {"no records folder", [] {}, {tenMinutes(1200), tenMinutes(1800)}},
        {"a marker in a window with a memory", [&] { source->store.insert(marker(1, 30)); },
         {tenMinutes(0), tenMinutes(1200), tenMinutes(1800)}},
        {"nothing", [] {}, {tenMinutes(0), tenMinutes(1200), tenMinutes(1800)}},
        {"that memory now holds it", [&] { root.memories.save(memoryOf(3, 0, {marker(1, 30)})); },
         {tenMinutes(1200), tenMinutes(1800)}},
        {"a second marker, held by its memory", [&] {
             root.memories.save(memoryOf(4, 600, {marker(2, 700)}));
             source->store.insert(marker(2, 700));
         },
         {tenMinutes(1200), tenMinutes(1800)}},
        {"that marker rewritten in place", [&] { writeInPlace(revised.id, encodePretty(json::encodeValue(revised))); }, {tenMinutes(600), tenMinutes(1200), tenMinutes(1800)}},
        {"that record no longer readable", [&] { writeInPlace(revised.id, "{"); }, {tenMinutes(1200), tenMinutes(1800)}},
        {"that record removed", [&] { std::filesystem::remove(source->store.recordURL(revised.id)); },
         {tenMinutes(1200), tenMinutes(1800)}},
        {"the first marker cancelled", [&] { source->store.cancel(marker(1, 30).id, at(100)); },
         {tenMinutes(1200), tenMinutes(1800)}},
        {"a new marker beside it", [&] { source->store.insert(marker(3, 650)); },
         {tenMinutes(600), tenMinutes(1200), tenMinutes(1800)}},
        {"the records folder removed", [&] { std::filesystem::remove_all(source->store.recordsDirectory()); },
         {tenMinutes(1200), tenMinutes(1800)}},
        {"the records folder back with a marker", [&] { source->store.insert(marker(4, 40)); },
         {tenMinutes(0), tenMinutes(1200), tenMinutes(1800)}},
    };
    for (const auto& [what, change, expected] : changes) {
        SCOPED_TRACE(what);
        change();
        EXPECT_EQ(search(kept), expected);
        EXPECT_EQ(fresh(), expected);
        // Nothing changed since: the records are not read again, unless there is no folder to watch.
        const int reads = source->reads;
        EXPECT_EQ(search(kept), expected);
        EXPECT_EQ(source->reads - reads, std::filesystem::exists(source->store.recordsDirectory()) ? 0 : 1);
    }
}

MemoryResource rollupOf(int n, double start, const std::vector<MemoryResource>& children) {
    MemoryResource::Fields f;
    f.id = uuid(8000 + n);
    f.createdAt = at(start + 21700);
    f.windowStartedAt = at(start);
    f.windowEndedAt = at(start + 21600);
    f.granularity = MemoryGranularity::sixHours;
    f.providerID = "fake";
    f.title = "Rollup " + std::to_string(n);
    f.description = "Edited notes.";
    f.applications = {"org.gnome.TextEditor"};
    f.markdown = "## Memory summary\nEdited.";
    for (const auto& child : children) f.sourceMemoryIDs.push_back(child.id());
    return MemoryResource(std::move(f));
}

// A worker kept between searches for stale 6-hour windows answers as a fresh
// worker on a fresh store does while the memories (also written by another
// store instance) and the latest completed window change.
TEST(MissingMemoryWindowsTest, AKeptWorkerFindsStaleRollupsAsAFreshOne) {
    DataRoot root;
    constexpr double kSix = 21600;
    // 12:00 UTC, a 6-hour window's start.
    constexpr double o = 10800;
    const auto a = memoryOf(1, o), b = memoryOf(2, o + 1200), c = memoryOf(3, o + kSix + 600),
               d = memoryOf(4, o + 2 * kSix + 30);
    root.memories.save(a);
    root.memories.save(b);
    root.memories.save(rollupOf(1, o, {a}));
    root.memories.save(c);
    root.clock.set(at(o + 2 * kSix + 60));
    OpenGate gate;
    MemoryWorker kept(*root.segments, root.settings, root.memories, nullptr, std::make_shared<ScriptedCloud>(),
                      nullptr, root.clock);
    const auto fresh = [&](int64_t maximum) {
        MemoryStore memories{root.dir / "memories"};
        MemoryWorker worker(*root.segments, root.settings, memories, nullptr, std::make_shared<ScriptedCloud>(),
                            nullptr, root.clock);
        return worker.staleSixHourWindows(root.clock.now(), maximum, gate);
    };
    const auto six = [&](double start) {
        return MemoryWindow{MemoryGranularity::sixHours, at(o + start), at(o + start + kSix)};
    };

    const std::vector<std::tuple<const char*, std::function<void()>, std::vector<MemoryWindow>>> changes = {
        {"a rollup missing a child, a window without one", [] {}, {six(0), six(kSix)}},
        {"nothing", [] {}, {six(0), six(kSix)}},
        {"the first rollup cites both", [&] { root.memories.save(rollupOf(2, o, {a, b})); }, {six(kSix)}},
        {"a child in a window not yet over", [&] { root.memories.save(d); }, {six(kSix)}},
        {"that window over", [&] { root.clock.set(at(o + 3 * kSix + 60)); }, {six(kSix), six(2 * kSix)}},
        {"a rollup written by another store", [&] {
             MemoryStore(root.dir / "memories").save(rollupOf(3, o + kSix, {c}));
         },
         {six(2 * kSix)}},
        {"the clock back before it", [&] { root.clock.set(at(o + 2 * kSix + 60)); }, {}},
        {"the memories cleared", [&] { root.memories.clearAll(); }, {}},
        {"a child again", [&] { root.memories.save(b); }, {six(0)}},
        // Writes through the worker's own store, which the kept worker follows window by window.
        {"a rollup whose start rounds to its window's", [&] { root.memories.save(rollupOf(5, o + 0.4, {b})); }, {}},
        {"a child moved under its id to the next window", [&] { root.memories.save(memoryOf(2, o + kSix + 1200)); },
         {six(kSix)}},
        {"two writes, one displacing a child",
         [&] {
             root.memories.save(memoryOf(6, o + kSix + 1200.3));
             root.memories.save(memoryOf(7, o + 600));
         },
         {six(0), six(kSix)}},
        {"a child of a session application alone",
         [&] {
             auto f = memoryOf(8, o - kSix + 600).fields();
             f.applications = {"com.apple.loginwindow"};
             root.memories.save(MemoryResource(std::move(f)));
         },
         {six(0), six(kSix)}},
        {"the rollup rewritten to cite every child", [&] {
             root.memories.save(rollupOf(5, o + 0.4, {memoryOf(7, o + 600)}));
         },
         {six(kSix)}},
    };
    for (const auto& [what, change, expected] : changes) {
        SCOPED_TRACE(what);
        change();
        EXPECT_EQ(kept.staleSixHourWindows(root.clock.now(), INT64_MAX, gate), expected);
        EXPECT_EQ(fresh(INT64_MAX), expected);
        const std::vector<MemoryWindow> first(expected.begin(), expected.begin() + std::min<size_t>(1, expected.size()));
        EXPECT_EQ(kept.staleSixHourWindows(root.clock.now(), 1, gate), first);
    }
}

}  // namespace
}  // namespace quenby
