#include "QuenbyCore/memory/worker/MemorySchedule.h"

#include <gtest/gtest.h>

namespace quenby {
namespace {

using G = MemoryGranularity;
namespace S = MemorySchedule;

Timestamp at(const char* iso) { return *parseISO8601(iso); }
MemoryWindow w(G g, const char* start, const char* end) { return MemoryWindow{g, at(start), at(end)}; }

TEST(MemorySchedule, AlignsToUnixTime) {
    EXPECT_EQ(S::window(at("2024-05-01T09:25:00Z"), G::tenMinutes),
              w(G::tenMinutes, "2024-05-01T09:20:00Z", "2024-05-01T09:30:00Z"));
    EXPECT_EQ(S::window(at("2024-05-01T09:30:00Z"), G::tenMinutes),
              w(G::tenMinutes, "2024-05-01T09:30:00Z", "2024-05-01T09:40:00Z"));
    EXPECT_EQ(S::window(at("2024-05-01T05:59:59Z"), G::sixHours),
              w(G::sixHours, "2024-05-01T00:00:00Z", "2024-05-01T06:00:00Z"));
    EXPECT_EQ(S::window(Timestamp::fromWholeUnixSeconds(-1), G::tenMinutes).startedAt,
              Timestamp::fromWholeUnixSeconds(-600));

    EXPECT_EQ(S::latestCompletedWindow(G::tenMinutes, at("2024-05-01T10:10:00Z")),
              w(G::tenMinutes, "2024-05-01T10:00:00Z", "2024-05-01T10:10:00Z"));
    EXPECT_EQ(S::latestCompletedWindow(G::tenMinutes, at("2024-05-01T10:10:00Z").addingSeconds(-0.1)),
              w(G::tenMinutes, "2024-05-01T09:50:00Z", "2024-05-01T10:00:00Z"));
}

TEST(MemorySchedule, PendingWindows) {
    const auto now = at("2024-05-01T19:00:00Z");
    EXPECT_EQ(S::pendingWindows(G::sixHours, std::nullopt, now, 5),
              std::vector<MemoryWindow>{w(G::sixHours, "2024-05-01T12:00:00Z", "2024-05-01T18:00:00Z")});
    EXPECT_TRUE(S::pendingWindows(G::sixHours, std::nullopt, now, 0).empty());
    EXPECT_EQ(S::pendingWindows(G::sixHours, at("2024-05-01T06:00:00Z"), now, 5),
              (std::vector<MemoryWindow>{w(G::sixHours, "2024-05-01T06:00:00Z", "2024-05-01T12:00:00Z"),
                                         w(G::sixHours, "2024-05-01T12:00:00Z", "2024-05-01T18:00:00Z")}));
    EXPECT_EQ(S::pendingWindows(G::sixHours, at("2024-05-01T06:00:00Z"), now, 1).size(), 1u);
    EXPECT_TRUE(S::pendingWindows(G::sixHours, at("2024-05-01T18:00:00Z"), now, 5).empty());
    EXPECT_EQ(S::pendingWindows(G::sixHours, at("2024-05-01T08:00:00Z"), now, 5),
              std::vector<MemoryWindow>{w(G::sixHours, "2024-05-01T08:00:00Z", "2024-05-01T14:00:00Z")});
}

TEST(MemorySchedule, MissingRecordedWindows) {
    const auto a = w(G::tenMinutes, "2024-05-01T09:00:00Z", "2024-05-01T09:10:00Z");
    const auto b = w(G::tenMinutes, "2024-05-01T09:10:00Z", "2024-05-01T09:20:00Z");
    const auto c = w(G::tenMinutes, "2024-05-01T09:20:00Z", "2024-05-01T09:30:00Z");
    const auto late = w(G::tenMinutes, "2024-05-01T09:30:00Z", "2024-05-01T09:40:00Z");
    const auto sixAtA = w(G::sixHours, "2024-05-01T09:00:00Z", "2024-05-01T15:00:00Z");
    auto bNearly = b;
    bNearly.startedAt = b.startedAt.addingSeconds(0.4);
    const auto cutoff = at("2024-05-01T09:30:00Z");

    EXPECT_EQ(S::missingRecordedWindows({c, late, a, b, c}, {sixAtA, bNearly}, G::tenMinutes, cutoff, 10),
              (std::vector<MemoryWindow>{a, c}));
    EXPECT_EQ(S::missingRecordedWindows({c, a}, {}, G::tenMinutes, cutoff, 1), std::vector<MemoryWindow>{a});
    EXPECT_TRUE(S::missingRecordedWindows({a}, {}, G::tenMinutes, cutoff, 0).empty());
    EXPECT_EQ(S::startKey(MemoryWindow{G::tenMinutes, Timestamp::fromUnixSeconds(-10.5), {}}), -11);
}

TEST(MemorySchedule, PrioritizedBackfill) {
    std::vector<MemoryWindow> windows;
    for (int i = 0; i < 6; ++i) {
        const auto start = Timestamp::fromWholeUnixSeconds(600 * i);
        windows.push_back(MemoryWindow{G::tenMinutes, start, start.addingSeconds(600)});
    }
    const std::vector<MemoryWindow> descending(windows.rbegin(), windows.rend());
    EXPECT_EQ(S::prioritizedBackfillWindows(descending, 3),
              (std::vector<MemoryWindow>{windows[5], windows[0], windows[1]}));
    EXPECT_EQ(S::prioritizedBackfillWindows(windows, 1), std::vector<MemoryWindow>{windows[5]});
    EXPECT_EQ(S::prioritizedBackfillWindows({windows[0]}, 3), std::vector<MemoryWindow>{windows[0]});
    EXPECT_TRUE(S::prioritizedBackfillWindows(windows, 0).empty());
}

}  // namespace
}  // namespace quenby
