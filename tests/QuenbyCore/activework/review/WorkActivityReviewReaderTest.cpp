// The review of a period read from the memory store and the segments, with
// the issues that tell the user what could not be read.

#include <gtest/gtest.h>

#include "QuenbyCore/activework/review/WorkActivityReviewReader.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

constexpr int64_t kNine = 1714554000;  // 2024-05-01 09:00:00 UTC

Timestamp at(double seconds) { return Timestamp::fromUnixSeconds(static_cast<double>(kNine) + seconds); }

HistoryEvent event(double seconds) {
    HistoryEvent e;
    e.id = Uuid::random();
    e.timestamp = at(seconds);
    e.kind = HistoryEventKind::selectionChanged;
    e.application = ApplicationContext{"Editor", 10, "org.gnome.TextEditor", false};
    e.window = WindowContext{"plan.md", std::nullopt, 4};
    return e;
}

MemoryResource tenMinutes(double start, std::vector<Uuid> events) {
    MemoryResource::Fields f;
    f.id = Uuid::random();
    f.windowStartedAt = at(start);
    f.windowEndedAt = at(start + 600);
    f.createdAt = f.windowEndedAt;
    f.title = "Plan";
    f.description = "Wrote the plan";
    f.sourceEventIDs = events;
    f.workActivities = std::vector<MemoryWorkActivity>{MemoryWorkActivity("Plan", "Writing", events)};
    f.markdown = "## Memory summary\nWrote.";
    return MemoryResource(std::move(f));
}

struct ReaderFixture : ::testing::Test {
    quenby::testing::TempDir dir;
    NotificationCenter center;
    ManualClock clock{at(7200)};
    MemoryStore memories{dir / "memories", center};
    SegmentStore segments{dir / "event-stream", 600, clock};
    WorkActivityReviewReader reader{memories, segments};
    const ActivityUsageReport usage{at(0), at(7200), {}, std::nullopt};

    WorkActivityReview report() { return reader.report(at(0), at(7200), {}, usage); }
};

}  // namespace

TEST_F(ReaderFixture, APeriodWithoutMemoriesHasNoRowsAndOnlyTheUsageIssue) {
    const auto r = reader.report(at(0), at(7200), {}, ActivityUsageReport(at(0), at(7200), {}, "usage issue"));
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.issues, std::vector<std::string>{"usage issue"});
}

TEST_F(ReaderFixture, ReadableSourcesGiveRowsWithoutIssues) {
    const auto a = event(10), b = event(20);
    segments.append(a);
    segments.append(b);
    segments.close();
    memories.save(tenMinutes(0, {a.id, b.id}));
    const auto r = report();
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(r.rows[0].historicalSeconds, 10);
    EXPECT_TRUE(r.issues.empty());
    EXPECT_EQ(r.rows[0].activities[0].memoryPath,
              (memories.resourcesURL() / memories.loadRecent(1).front().resourceFilename()).string());
}

TEST_F(ReaderFixture, MissingCitedEventsAreReportedOnce) {
    const auto a = event(10);
    segments.append(a);
    segments.close();
    memories.save(tenMinutes(0, {a.id, Uuid::random()}));
    memories.save(tenMinutes(600, {Uuid::random()}));
    const auto r = report();
    EXPECT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.issues, std::vector<std::string>{WorkActivityReviewReader::missingEvents});
}

TEST_F(ReaderFixture, AnUnreadableMemoryIndexGivesNoRowsAndSaysSo) {
    memories.save(tenMinutes(0, {}));
    writeFileAtomically(memories.indexURL(), "{not json", 0600);
    const auto r = report();
    EXPECT_TRUE(r.rows.empty());
    ASSERT_FALSE(r.issues.empty());
    EXPECT_EQ(r.issues.front(), WorkActivityReviewReader::unreadableSources);
}

}  // namespace quenby
