#include <gtest/gtest.h>

#include "MemoryWorkerTestSupport.h"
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

}  // namespace
}  // namespace quenby
