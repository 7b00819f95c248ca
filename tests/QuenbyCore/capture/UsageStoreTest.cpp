#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "QuenbyCore/capture/ActivityUsageReport.h"
#include "QuenbyCore/capture/ActivityUsageStore.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Json.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kDay = 20089;  // 2025-01-01 UTC
const Timestamp kMidnight = Timestamp::fromWholeUnixSeconds((kDay + 1) * 86'400);  // 2025-01-02T00:00:00Z
const ActivityUsageApplication kEditor{"org.gnome.TextEditor", "Text Editor"};
const ActivityUsageApplication kBrowser{"firefox", "Firefox"};

Timestamp at(double secondsFromMidnight) { return kMidnight.addingSeconds(secondsFromMidnight); }

ActivityUsageInterval fg(double from, double to, const ActivityUsageApplication& app = kEditor,
                         std::optional<std::string> context = std::string("ctx")) {
    return ActivityUsageInterval(at(from), at(to), ActivityUsageKind::foreground, app, std::move(context));
}
ActivityUsageInterval quiet(double from, double to) {
    return ActivityUsageInterval(at(from), at(to), ActivityUsageKind::quiet);
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

struct StoreFixture : ::testing::Test {
    quenby::testing::TempDir temp;
    ManualClock clock{kMidnight};
    NotificationCenter center;
    fs::path root = temp / "data" / "event-stream" / "activity-usage";
    std::unique_ptr<ActivityUsageStore> store = std::make_unique<ActivityUsageStore>(root, clock, center);
    int posts = 0;
    std::string lastObject;
    NotificationCenter::Subscription subscription =
        center.addObserver(ActivityUsageStore::didChange, [this](const Notification& n) {
            ++posts;
            lastObject = n.object;
        });

    fs::path dayFile(int64_t day) const { return root / ("day-" + std::to_string(day) + ".json"); }
    Json readDay(int64_t day) const { return parseJSON(readFile(dayFile(day))); }
    void writeDay(int64_t day, const std::string& text) {
        createPrivateDirectories(root);
        writeFileAtomically(dayFile(day), text);
    }
};

TEST_F(StoreFixture, IntervalAcrossUTCMidnightIsSplitIntoBothDays) {
    store->append(fg(-2, 3));
    // The earlier day was written before the later one was loaded.
    ASSERT_TRUE(fs::exists(dayFile(kDay)));
    EXPECT_FALSE(fs::exists(dayFile(kDay + 1)));
    store->flush();
    Json before = readDay(kDay), after = readDay(kDay + 1);
    ASSERT_EQ(before["intervals"].size(), 1u);
    EXPECT_EQ(before["intervals"][0]["start"], "2025-01-01T23:59:58Z");
    EXPECT_EQ(before["intervals"][0]["end"], "2025-01-02T00:00:00Z");
    ASSERT_EQ(after["intervals"].size(), 1u);
    EXPECT_EQ(after["intervals"][0]["start"], "2025-01-02T00:00:00Z");
    EXPECT_EQ(after["intervals"][0]["end"], "2025-01-02T00:00:03Z");
    EXPECT_EQ(after["schemaVersion"], 1);

    auto report = store->report(at(-3600), at(3600));
    EXPECT_EQ(report.foregroundDuration, 5);
    EXPECT_EQ(report.issue, std::nullopt);
}

TEST_F(StoreFixture, FileFormatAndPermissions) {
    store->append(fg(0, 5));
    EXPECT_EQ(readFile(dayFile(kDay + 1)),
              "{\n"
              "  \"intervals\" : [\n"
              "    {\n"
              "      \"application\" : {\n"
              "        \"id\" : \"org.gnome.TextEditor\",\n"
              "        \"name\" : \"Text Editor\"\n"
              "      },\n"
              "      \"contextID\" : \"ctx\",\n"
              "      \"end\" : \"2025-01-02T00:00:05Z\",\n"
              "      \"kind\" : \"foreground\",\n"
              "      \"start\" : \"2025-01-02T00:00:00Z\"\n"
              "    }\n"
              "  ],\n"
              "  \"schemaVersion\" : 1\n"
              "}");
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(root.parent_path()), 0700u);
    EXPECT_EQ(modeOf(dayFile(kDay + 1)), 0600u);
    EXPECT_EQ(lastObject, root.string());
}

TEST_F(StoreFixture, ContiguousEqualPiecesMergeAndFlushesFollowRecordedTime) {
    store->append(fg(0, 5));  // first append writes at once
    EXPECT_EQ(posts, 1);
    store->append(fg(5, 10));
    store->append(fg(10, 15));
    EXPECT_EQ(posts, 1);  // appends that do not write post nothing
    EXPECT_EQ(readDay(kDay + 1)["intervals"][0]["end"], "2025-01-02T00:00:05Z");

    auto report = store->report(at(0), at(100));  // unwritten data is reported
    ASSERT_EQ(report.intervals.size(), 1u);
    EXPECT_EQ(report.intervals[0], fg(0, 15));

    store->append(fg(15, 64, {kEditor.id, "Editor 2"}));  // renamed: a new interval; ends 59 s after the write
    EXPECT_EQ(posts, 1);
    store->append(fg(64, 65, {kEditor.id, "Editor 2"}, std::string("other")));  // 60 s after: written
    EXPECT_EQ(posts, 2);
    Json day = readDay(kDay + 1);
    ASSERT_EQ(day["intervals"].size(), 3u);
    EXPECT_EQ(day["intervals"][0]["end"], "2025-01-02T00:00:15Z");
    EXPECT_EQ(day["intervals"][1]["application"]["name"], "Editor 2");
    EXPECT_EQ(day["intervals"][2]["contextID"], "other");

    store->flush();  // nothing unwritten: no post
    EXPECT_EQ(posts, 2);
}

TEST_F(StoreFixture, OverlapIsDroppedAndReportedUntilAWriteSucceeds) {
    store->append(fg(0, 10));
    store->append(quiet(9, 20));
    auto report = store->report(at(0), at(60));
    EXPECT_EQ(report.intervals.size(), 1u);
    EXPECT_EQ(report.issue, ActivityUsageStore::overlapIssue);
    store->append(quiet(10, 12));
    store->flush();
    EXPECT_EQ(store->report(at(0), at(60)).issue, std::nullopt);
    EXPECT_EQ(store->report(at(0), at(60)).quietDuration, 2);
}

TEST_F(StoreFixture, InvalidIntervalsAreIgnored) {
    store->append(ActivityUsageInterval(at(0), at(0), ActivityUsageKind::quiet));
    store->append(ActivityUsageInterval(at(0), at(5), ActivityUsageKind::foreground));  // no application
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(posts, 0);
}

TEST_F(StoreFixture, PiecesThatWouldRoundToNothingAreNotWritten) {
    store->append(quiet(-0.9, -0.4));  // both ends within one whole second
    store->append(quiet(0.1, 0.6));
    store->flush();
    // Both days stay readable: appends to them go on and reports carry no issue.
    EXPECT_TRUE(readDay(kDay)["intervals"].empty());
    EXPECT_TRUE(readDay(kDay + 1)["intervals"].empty());
    store->append(quiet(0.6, 6.2));  // merges with the fraction before it
    store->flush();
    EXPECT_EQ(readDay(kDay + 1)["intervals"][0]["start"], "2025-01-02T00:00:00Z");
    ActivityUsageStore reopened(root, clock, center);
    auto report = reopened.report(at(-10), at(10));
    EXPECT_EQ(report.issue, std::nullopt);
    EXPECT_EQ(report.quietDuration, 6);
}

TEST_F(StoreFixture, DamagedDayFileIsSetAsideAndAppendsGoOn) {
    const std::string damaged[] = {
        "not json",
        R"({"intervals":[],"schemaVersion":2})",
        R"({"schemaVersion":1})",
        R"({"intervals":[{"start":"2025-01-02T00:00:05Z","end":"2025-01-02T00:00:05Z","kind":"quiet"}],"schemaVersion":1})",
        R"({"intervals":[{"start":"2025-01-02T00:00:05Z","end":"2025-01-02T00:00:09Z","kind":"idle"}],"schemaVersion":1})",
        R"({"intervals":[{"start":"2025-01-01T23:00:00Z","end":"2025-01-01T23:00:09Z","kind":"quiet"}],"schemaVersion":1})",
        R"({"intervals":[{"start":"2025-01-02T00:00:05Z","end":"2025-01-02T00:00:09Z","kind":"quiet"},)"
        R"({"start":"2025-01-02T00:00:08Z","end":"2025-01-02T00:00:10Z","kind":"quiet"}],"schemaVersion":1})",
    };
    for (const auto& text : damaged) {
        SCOPED_TRACE(text);
        fs::remove_all(root);
        store = std::make_unique<ActivityUsageStore>(root, clock, center);
        writeDay(kDay + 1, text);

        auto report = store->report(at(0), at(3600));
        EXPECT_EQ(report.issue, ActivityUsageStore::unreadableIssue);
        EXPECT_FALSE(report.hasObservations());
        EXPECT_EQ(report.unknownDuration(), 3600);

        clock.advance(1);
        store->append(quiet(100, 105));
        const fs::path aside = dayFile(kDay + 1).string() + ".damaged-" + std::to_string(clock.now().wholeUnixSeconds());
        ASSERT_TRUE(fs::exists(aside));
        EXPECT_EQ(readFile(aside), text);
        store->append(quiet(105, 110));
        store->flush();
        report = store->report(at(0), at(3600));
        EXPECT_EQ(report.issue, std::nullopt);
        EXPECT_EQ(report.quietDuration, 10);
        EXPECT_EQ(ActivityUsageStore(root, clock, center).report(at(0), at(3600)).quietDuration, 10);
    }
}

TEST_F(StoreFixture, WriteFailureIsReportedAndRetried) {
    std::vector<std::string> told;
    store->setFailureHandler([&](const std::string& issue, const std::string& description) {
        EXPECT_FALSE(description.empty());
        told.push_back(issue);
    });
    store->append(fg(0, 5));
    EXPECT_EQ(posts, 1);
    // A folder where the day file should be makes every replace of it fail.
    fs::remove(dayFile(kDay + 1));
    fs::create_directories(dayFile(kDay + 1) / "blocker");
    EXPECT_ANY_THROW(store->append(fg(5, 65)));
    EXPECT_EQ(posts, 3);  // the failed write and the failed append
    EXPECT_EQ(store->report(at(0), at(100)).issue, ActivityUsageStore::appendFailedIssue);
    EXPECT_ANY_THROW(store->flush());
    EXPECT_EQ(posts, 4);
    auto report = store->report(at(0), at(100));
    EXPECT_EQ(report.issue, ActivityUsageStore::writeFailedIssue);
    EXPECT_EQ(report.foregroundDuration, 65);  // still held in memory
    // The failure is told once while it lasts, not at every append.
    EXPECT_ANY_THROW(store->append(fg(65, 130)));
    EXPECT_EQ(told, std::vector<std::string>{ActivityUsageStore::appendFailedIssue});
    EXPECT_EQ(posts, 6);

    fs::remove_all(dayFile(kDay + 1));
    store->flush();
    EXPECT_EQ(posts, 7);
    EXPECT_EQ(store->report(at(0), at(100)).issue, std::nullopt);
    Json day = readDay(kDay + 1);
    ASSERT_EQ(day["intervals"].size(), 1u);
    EXPECT_EQ(day["intervals"][0]["end"], "2025-01-02T00:02:10Z");

    // A new failure after a success is told again; a cleared handler hears nothing.
    fs::remove(dayFile(kDay + 1));
    fs::create_directories(dayFile(kDay + 1) / "blocker");
    store->append(fg(130, 135));
    EXPECT_ANY_THROW(store->flush());
    EXPECT_EQ(told, (std::vector<std::string>{ActivityUsageStore::appendFailedIssue,
                                              ActivityUsageStore::writeFailedIssue}));
    store->setFailureHandler({});
    store->append(fg(135, 140));
    EXPECT_ANY_THROW(store->flush());
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(StoreFixture, UnreadableFileThatCannotBeSetAsideFailsTheAppend) {
    // A day path that cannot be examined (the store's folder is a file): not
    // damage of the day file, so nothing is moved.
    createPrivateDirectories(root.parent_path());
    writeFileAtomically(root, "not a folder");
    EXPECT_ANY_THROW(store->append(fg(0, 5)));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(readFile(root), "not a folder");
    EXPECT_EQ(store->report(at(0), at(100)).issue, ActivityUsageStore::unreadableIssue);
}

TEST_F(StoreFixture, ReportRangesAndDayBoundaries) {
    // An empty or reversed range reads nothing and shows no issue.
    store->append(fg(0, 5));
    store->append(quiet(9, 8.5));
    for (auto to : {at(0), at(-10)}) {
        auto r = store->report(at(0), to);
        EXPECT_FALSE(r.hasObservations());
        EXPECT_EQ(r.issue, std::nullopt);
        EXPECT_EQ(r.end, at(0));
    }
    // Damage the next day: a range ending exactly at its midnight does not read it.
    writeDay(kDay + 2, "damaged");
    const Timestamp nextMidnight = at(86'400);
    EXPECT_EQ(store->report(at(0), nextMidnight).issue, std::nullopt);
    EXPECT_EQ(store->report(at(0), nextMidnight.addingSeconds(0.002)).issue, ActivityUsageStore::unreadableIssue);
}

TEST_F(StoreFixture, ClearAllHistoryRemovesEverything) {
    store->append(fg(0, 5));
    store->append(fg(86'400, 86'405));
    store->flush();
    const int before = posts;
    store->clearAllHistory();
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(posts, before + 1);
    EXPECT_FALSE(store->report(at(0), at(2 * 86'400)).hasObservations());
    store->append(fg(10, 15));  // first append after a clear writes at once
    EXPECT_TRUE(fs::exists(dayFile(kDay + 1)));
}

// ---- ActivityUsageReport ----

TEST(UsageReportTest, TotalsPerApplicationLongestFirstThenById) {
    const ActivityUsageApplication a{"a.app", "A"}, b{"b.app", "B"}, c{"c.app", "C"};
    std::vector<ActivityUsageInterval> intervals = {
        fg(1200, 1800, b), fg(0, 600, c), fg(600, 1200, a),
        fg(1800, 2401, ActivityUsageApplication{"d.app", "D old"}), quiet(2401, 2500),
    };
    ActivityUsageReport report(at(0), at(3600), intervals, std::nullopt);
    ASSERT_EQ(report.applications.size(), 4u);
    EXPECT_EQ(report.applications[0].id(), "d.app");
    EXPECT_EQ(report.applications[0].duration, 601);
    EXPECT_EQ(report.applications[1].id(), "a.app");
    EXPECT_EQ(report.applications[2].id(), "b.app");
    EXPECT_EQ(report.applications[3].id(), "c.app");
    EXPECT_EQ(report.foregroundDuration, 2401);
    EXPECT_EQ(report.quietDuration, 99);
    EXPECT_EQ(report.issue, std::nullopt);

    // The latest name of an application wins; its time adds up.
    ActivityUsageReport renamed(at(0), at(3600),
                                {fg(0, 10, {"d.app", "D old"}), fg(10, 30, {"d.app", "D new"}, std::string("x"))},
                                std::nullopt);
    ASSERT_EQ(renamed.applications.size(), 1u);
    EXPECT_EQ(renamed.applications[0].application.name, "D new");
    EXPECT_EQ(renamed.applications[0].duration, 30);
}

TEST(UsageReportTest, ClipsDropsDoubtfulIntervalsAndCountsUnknownTime) {
    std::vector<ActivityUsageInterval> intervals = {
        quiet(1000, 1300),
        fg(-100, 600),                          // clipped to the range
        ActivityUsageInterval(at(700), at(700), ActivityUsageKind::quiet),  // invalid
        quiet(500, 650),                         // overlaps the kept foreground
        ActivityUsageInterval(at(900), at(950), ActivityUsageKind::unavailable),
        quiet(3600, 3700),                       // outside: skipped silently
    };
    ActivityUsageReport report(at(0), at(3600), intervals, std::nullopt);
    ASSERT_EQ(report.intervals.size(), 3u);
    EXPECT_EQ(report.intervals[0], fg(0, 600));
    EXPECT_EQ(report.foregroundDuration, 600);
    EXPECT_EQ(report.unavailableDuration, 50);
    EXPECT_EQ(report.quietDuration, 300);
    EXPECT_EQ(report.observedDuration(), 950);
    EXPECT_EQ(report.unknownDuration(), 2650);
    EXPECT_EQ(report.issue, ActivityUsageReport::incompleteIssue);

    // The store's issue wins over the incompleteness remark.
    EXPECT_EQ(ActivityUsageReport(at(0), at(3600), intervals, std::string("x")).issue, "x");

    ActivityUsageReport hour(at(0), at(3600), {quiet(0, 1200)}, std::nullopt);
    EXPECT_EQ(hour.unknownDuration(), 2400);
    ActivityUsageReport reversed(at(10), at(0), {quiet(0, 20)}, std::nullopt);
    EXPECT_EQ(reversed.end, at(10));
    EXPECT_EQ(reversed.unknownDuration(), 0);
    EXPECT_FALSE(reversed.hasObservations());
}

}  // namespace
}  // namespace quenby
