#include "support/period/RealisticMonth.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyApp/period/WorkPeriodData.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/capture/ActivityUsageStore.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/TempDir.h"

namespace quenby::testing {
namespace {

using Kind = ActiveWorkHistoryEventKind;

// 2025-03-31 18:00 in Shanghai.
const Timestamp kNow = Timestamp::fromWholeUnixSeconds(1'743'415'200);

TEST(RealisticMonthTest, ReadsBackThroughTheStoresAsAConsistentMonth) {
    TempDir dir;
    const std::string zone = "Asia/Shanghai";
    const RealisticMonth month = RealisticMonth::write(dir.path(), kNow, zone, 7);

    ActiveWorkStore store(month.activeWorkRoot);
    const ActiveWorkHomeState state = store.loadHomeState(kNow);
    ASSERT_TRUE(state.history);
    // The checkpoint matches the snapshot and presentation: no gap is added on reading.
    EXPECT_EQ(state.historyIssue, std::nullopt);
    const ActiveWorkHistory& history = *state.history;
    EXPECT_EQ(month.itemCount, 40u);
    EXPECT_EQ(history.events.size(), month.eventCount);
    EXPECT_GT(month.eventCount, 2'700u);
    EXPECT_LT(month.eventCount, 3'300u);
    EXPECT_EQ(history.gaps.size(), 2u);

    std::map<Kind, int> kinds;
    std::map<std::string, const ActiveWorkHistory::Event*> latest;
    std::set<std::string> ids;
    for (size_t i = 0; i < history.events.size(); ++i) {
        const auto& event = history.events[i];
        ++kinds[event.kind];
        latest[event.item.id] = &event;
        ids.insert(event.item.id);
        if (i > 0) {
            EXPECT_GE(event.recordedAt, history.events[i - 1].recordedAt) << i;
        }
        EXPECT_GE(event.item.citations.size(), 3u);
        EXPECT_LE(event.item.citations.size(), 6u);
        ASSERT_TRUE(event.item.contextTargets);
        EXPECT_EQ(event.item.contextTargets->size(), 1u);
    }
    EXPECT_EQ(ids.size(), 40u);
    for (Kind kind : {Kind::baseline, Kind::created, Kind::progress, Kind::completed, Kind::waiting, Kind::resumed,
                      Kind::reopened, Kind::updated, Kind::removed})
        EXPECT_GT(kinds[kind], 0) << json::encodeValue(kind).dump();
    EXPECT_EQ(kinds[Kind::removed], 3);

    // The current list is where each item's history ends; the removed ones are gone.
    const std::vector<ActiveWorkHistory::Item> current = state.currentItems();
    EXPECT_EQ(current.size(), month.currentItemCount);
    EXPECT_EQ(current.size(), 37u);
    for (const auto& item : current) {
        ASSERT_TRUE(latest.contains(item.id)) << item.id;
        EXPECT_NE(latest[item.id]->kind, Kind::removed) << item.title;
        EXPECT_TRUE(item.sameTrackedFields(latest[item.id]->item)) << item.title;
    }

    ActivityUsageStore usage(month.usageRoot);
    const ActivityUsageReport report = usage.report(month.start, kNow);
    EXPECT_EQ(report.issue, std::nullopt);
    EXPECT_EQ(month.usageDayFiles.size(), 30u);
    EXPECT_EQ(month.usageDayCount, 30u);
    EXPECT_EQ(report.applications.size(), 25u);
    EXPECT_EQ(month.applicationCount, 25u);
    // About nine and a half hours a day are observed.
    EXPECT_GT(report.observedDuration(), 30 * 8.5 * 3600);
    EXPECT_LT(report.observedDuration(), 30 * 10.5 * 3600);

    EXPECT_GT(month.review.activityCount(), 1'800u);
    EXPECT_LT(month.review.activityCount(), 2'300u);
    for (const auto& row : month.review.rows) {
        if (row.id.starts_with("item/")) {
            ASSERT_TRUE(row.item);
            EXPECT_EQ(row.id, "item/" + row.item->id);
        }
    }

    const app::WorkPeriodData data(kNow, state.history, current, state.historyIssue, std::nullopt, zone);
    EXPECT_EQ(data.todayKey(), "2025-03-31");
    EXPECT_EQ(data.minDate(), "2025-03-01");
    EXPECT_EQ(data.minDate(), app::WorkHomeCalendar::add(data.todayKey(), -30, zone));
}

// West of Greenwich a working day crosses a UTC midnight, so its usage is
// split over two day files; the same seed still writes the same month.
TEST(RealisticMonthTest, SameSeedWritesTheSameMonthInAnyZone) {
    TempDir one;
    TempDir two;
    const std::string zone = "America/Los_Angeles";
    const RealisticMonth a = RealisticMonth::write(one.path(), kNow, zone, 3);
    const RealisticMonth b = RealisticMonth::write(two.path(), kNow, zone, 3);

    // File targets name documents under each month's own root: b's root is
    // read as a's before comparing.
    const auto inRootOne = [&](std::string text) {
        const std::string from = two.path().string();
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
            text.replace(at, from.size(), one.path().string());
            at += one.path().string().size();
        }
        return text;
    };
    for (const char* name : {ActiveWorkStore::kHistoryFileName, ActiveWorkStore::kSnapshotFileName,
                             ActiveWorkStore::kPresentationFileName})
        EXPECT_EQ(readFile(a.activeWorkRoot / name), inRootOne(readFile(b.activeWorkRoot / name))) << name;
    ASSERT_EQ(a.usageDayFiles.size(), b.usageDayFiles.size());
    for (size_t i = 0; i < a.usageDayFiles.size(); ++i)
        EXPECT_EQ(readFile(a.usageDayFiles[i]), readFile(b.usageDayFiles[i]));
    WorkActivityReview reviewB = b.review;
    for (auto& row : reviewB.rows) {
        if (!row.item || !row.item->contextTargets) continue;
        for (auto& target : *row.item->contextTargets)
            if (target.destination) target.destination = inRootOne(*target.destination);
    }
    EXPECT_EQ(a.review, reviewB);
    EXPECT_GT(a.usageDayFiles.size(), a.usageDayCount);

    ActivityUsageStore usage(a.usageRoot);
    const ActivityUsageReport report = usage.report(a.start, kNow);
    EXPECT_EQ(report.issue, std::nullopt);
    EXPECT_EQ(report.applications.size(), a.applicationCount);

    TempDir three;
    const RealisticMonth c = RealisticMonth::write(three.path(), kNow, zone, 4);
    EXPECT_NE(readFile(a.activeWorkRoot / ActiveWorkStore::kHistoryFileName),
              readFile(c.activeWorkRoot / ActiveWorkStore::kHistoryFileName));
}

}  // namespace
}  // namespace quenby::testing
