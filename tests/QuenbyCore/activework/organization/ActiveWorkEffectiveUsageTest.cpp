#include <gtest/gtest.h>

#include "QuenbyCore/foundation/LocalTimeZone.h"
#include <sys/stat.h>

#include "QuenbyCore/activework/organization/ActiveWorkCalendar.h"
#include "QuenbyCore/activework/organization/ActiveWorkEffectiveUsage.h"
#include "QuenbyCore/activework/organization/ActiveWorkEffectiveUsageFile.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::testing;
using Usage = ActiveWorkEffectiveUsage;

namespace {

const std::string kShanghai = "Asia/Shanghai";

int64_t daysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097LL + static_cast<int64_t>(doe) - 719468;
}

// A wall-clock time at a fixed UTC offset (Shanghai is +8 all year).
Timestamp at(int64_t seconds) {
    return Timestamp::fromWholeUnixSeconds(seconds);
}

Timestamp local(int y, unsigned m, unsigned d, int h = 12, int min = 0, int s = 0, int offsetHours = 8) {
    return Timestamp::fromWholeUnixSeconds(daysFromCivil(y, m, d) * 86400 + (h - offsetHours) * 3600 + min * 60 + s);
}

struct Sample {
    int64_t offset;       // seconds after the start time
    int64_t inputBefore;  // seconds between the last input and the sample; negative: input after it
    bool available = true;
};

Usage sampled(Timestamp start, const std::vector<Sample>& samples, const std::string& zone = kShanghai) {
    Usage usage;
    for (const Sample& s : samples) {
        const Timestamp at = start.addingSeconds(static_cast<double>(s.offset));
        usage.sample(at, at.addingSeconds(static_cast<double>(-s.inputBefore)), s.available, zone);
    }
    return usage;
}

std::vector<std::pair<int64_t, int64_t>> spans(const Usage& usage, Timestamp start) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const auto& i : usage.intervals) {
        out.emplace_back(static_cast<int64_t>(i.start.secondsSince(start)),
                         static_cast<int64_t>(i.end.secondsSince(start)));
    }
    return out;
}

}  // namespace

TEST(WorkdayCalendar, TableThenMondayToFriday) {
    struct Case {
        std::string name;
        Timestamp time;
        std::string zone;
        bool workday;
    };
    const std::vector<Case> cases{
        {"ordinary Monday", local(2026, 3, 2), kShanghai, true},
        {"ordinary Saturday", local(2026, 3, 7), kShanghai, false},
        {"make-up Sunday January 4", local(2026, 1, 4), kShanghai, true},
        {"make-up Saturday February 14", local(2026, 2, 14), kShanghai, true},
        {"make-up Saturday February 28", local(2026, 2, 28), kShanghai, true},
        {"make-up Saturday May 9", local(2026, 5, 9), "Asia/Chongqing", true},
        {"make-up Sunday September 20", local(2026, 9, 20), "Asia/Harbin", true},
        {"make-up Saturday October 10", local(2026, 10, 10), kShanghai, true},
        {"New Year holiday on a Friday", local(2026, 1, 2), kShanghai, false},
        {"Spring Festival on a Monday", local(2026, 2, 16), kShanghai, false},
        {"Labour Day on a Tuesday", local(2026, 5, 5), kShanghai, false},
        {"National Day", local(2026, 10, 1), kShanghai, false},
        {"last National Day holiday", local(2026, 10, 7), kShanghai, false},
        {"day after the holiday", local(2026, 10, 8), kShanghai, true},
        {"local midnight decides the day", local(2026, 10, 8, 0, 30), kShanghai, true},
        {"holiday in another zone is a Thursday", local(2026, 10, 1, 12, 0, 0, 2), "Europe/Berlin", true},
        {"Saturday in another zone", local(2026, 10, 3, 12, 0, 0, 2), "Europe/Berlin", false},
        {"the make-up day in UTC is a Saturday", local(2026, 2, 14, 12, 0, 0, 0), "UTC", false},
        {"next year's National Day, a Friday", local(2027, 10, 1), kShanghai, true},
        {"next year's Saturday", local(2027, 1, 2), kShanghai, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ActiveWorkCalendar::isWorkday(c.time, c.zone), c.workday) << c.name;
}

// Aliases of the table's zones get the table, whether named or current.
TEST(WorkdayCalendar, ZoneAliasesGetTheHolidayTable) {
    const Timestamp nationalDay = local(2026, 10, 1);  // a Thursday
    const Timestamp makeUpSaturday = local(2026, 10, 10);
    for (const std::string zone : {"PRC", "Asia/Chongqing", "Asia/Chungking", "Asia/Harbin"}) {
        EXPECT_FALSE(ActiveWorkCalendar::isWorkday(nationalDay, zone)) << zone;
        EXPECT_TRUE(ActiveWorkCalendar::isWorkday(makeUpSaturday, zone)) << zone;
    }
    const std::string before = LocalTimeZone::current();
    ASSERT_TRUE(LocalTimeZone::follow("PRC"));
    EXPECT_FALSE(ActiveWorkCalendar::isWorkday(nationalDay, ""));
    LocalTimeZone::follow(before);
}

TEST(EffectiveUsageSampling, SequencesTable) {
    using Spans = std::vector<std::pair<int64_t, int64_t>>;
    struct Case {
        std::string name;
        Timestamp start;
        std::vector<Sample> samples;
        Spans intervals;
    };
    const Timestamp monday = local(2026, 3, 2, 10);
    const Timestamp monday2027 = local(2027, 3, 1, 10);
    const std::vector<Case> cases{
        {"one sample makes no interval", monday, {{0, 5}}, {}},
        {"two samples 10 s apart", monday, {{0, 5}, {10, 5}}, {{0, 10}}},
        {"the chain grows one interval", monday, {{0, 5}, {5, 5}, {10, 5}, {15, 5}}, {{0, 15}}},
        {"11 s apart: no interval, the chain restarts", monday, {{0, 5}, {11, 5}, {20, 5}}, {{11, 20}}},
        {"input exactly 1,200 s before counts", monday, {{0, 1200}, {5, 1200}}, {{0, 5}}},
        {"input 1,201 s before breaks the chain",
         monday,
         {{0, 5}, {5, 5}, {10, 1201}, {15, 5}, {20, 5}},
         {{0, 5}, {15, 20}}},
        {"input after the sample does not count", monday, {{0, 5}, {5, -1}, {10, 5}}, {}},
        {"an unavailable desktop breaks the chain", monday, {{0, 5}, {5, 5, false}, {10, 5}, {15, 5}}, {{10, 15}}},
        {"a gap starts a new interval", monday, {{0, 5}, {5, 5}, {100, 5}, {105, 5}}, {{0, 5}, {100, 105}}},
        {"Saturday never counts", local(2026, 3, 7, 10), {{0, 5}, {5, 5}}, {}},
        {"make-up Saturday counts", local(2026, 2, 28, 10), {{0, 5}, {5, 5}}, {{0, 5}}},
        {"National Day never counts", local(2026, 10, 2, 10), {{0, 5}, {5, 5}}, {}},
        {"a Monday of the next year counts", monday2027, {{0, 5}, {5, 5}, {10, 5}}, {{0, 10}}},
        {"a Saturday of the next year does not", local(2027, 3, 6, 10), {{0, 5}, {5, 5}}, {}},
        {"a chain over midnight ends before it",
         local(2026, 3, 2, 23, 59, 50),
         {{0, 5}, {5, 5}, {13, 5}, {18, 5}, {23, 5}},
         {{0, 5}, {13, 23}}},
    };
    for (const Case& c : cases) EXPECT_EQ(spans(sampled(c.start, c.samples), c.start), c.intervals) << c.name;
}

TEST(EffectiveUsageSampling, ClockSetBackChangesNoInterval) {
    const Timestamp start = local(2026, 3, 2, 10);
    Usage usage = sampled(start, {{0, 5}, {10, 5}});
    usage.sample(start.addingSeconds(5), start, true, kShanghai);
    EXPECT_EQ(usage.lastSampleAt, start.addingSeconds(5));
    usage.sample(start.addingSeconds(9), start, true, kShanghai);
    EXPECT_EQ(spans(usage, start), (std::vector<std::pair<int64_t, int64_t>>{{0, 10}}));
    EXPECT_EQ(usage.lastSampleAt, start.addingSeconds(9));
}

TEST(EffectiveUsageSampling, NinetyDayRetentionOnGrowth) {
    const Timestamp now = local(2026, 6, 1, 10);
    const double ninetyDays = Usage::retentionSeconds;
    Usage usage;
    usage.intervals = {{now.addingSeconds(-ninetyDays - 100), now.addingSeconds(-ninetyDays - 1)},
                       {now.addingSeconds(-ninetyDays - 1), now.addingSeconds(-ninetyDays)}};
    usage.sample(now.addingSeconds(-5), now.addingSeconds(-10), true, kShanghai);
    EXPECT_EQ(usage.intervals.size(), 2u) << "nothing removed before a sample grows the record";
    usage.sample(now, now, true, kShanghai);
    ASSERT_EQ(usage.intervals.size(), 2u);
    EXPECT_EQ(usage.intervals[0].end, now.addingSeconds(-ninetyDays)) << "exactly 90 days stays";
    EXPECT_EQ(usage.intervals[1].end, now);
}

TEST(EffectiveUsageDuration, PartsBetweenTwoTimes) {
    Usage usage;
    usage.intervals = {{at(100), at(200)}, {at(300), at(400)}};
    struct Case {
        int64_t after, through;
        double seconds;
    };
    for (const Case& c : std::vector<Case>{{150, 150, 0},
                                           {200, 100, 0},
                                           {120, 180, 60},
                                           {0, 1000, 200},
                                           {150, 350, 100},
                                           {200, 300, 0},
                                           {399, 500, 1}}) {
        EXPECT_EQ(usage.duration(at(c.after), at(c.through)), c.seconds) << c.after << ".." << c.through;
    }
}

TEST(EffectiveUsageFile, SavesOnceAMinuteWhileAvailable) {
    TempDir dir;
    const auto folder = dir / "data" / "ambrel";
    ActiveWorkEffectiveUsageFile file(folder);
    const Timestamp start = local(2026, 3, 2, 10);
    EXPECT_TRUE(file.load(start).intervals.empty());

    file.record({{start, start, false}}, kShanghai);
    EXPECT_FALSE(std::filesystem::exists(file.path())) << "unavailable samples write nothing";
    file.record({{start, start, true}}, kShanghai);
    ASSERT_TRUE(std::filesystem::exists(file.path()));
    struct stat info {};
    ASSERT_EQ(::stat(file.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    file.record({{start.addingSeconds(5), start, true}}, kShanghai);
    EXPECT_EQ(decodeJSON<Usage>(readFile(file.path())).intervals.size(), 0u) << "within a minute: not written";
    EXPECT_EQ(file.load(start).intervals.size(), 1u) << "but cached";
    file.record({{start.addingSeconds(60), start.addingSeconds(59), true}}, kShanghai);
    const std::string text = readFile(file.path());
    EXPECT_EQ(decodeJSON<Usage>(text).intervals.size(), 1u);
    EXPECT_EQ(parseJSON(text).size(), 1u) << "only \"intervals\" is stored";

    ActiveWorkEffectiveUsageFile reread(folder);
    EXPECT_EQ(reread.load(start).intervals, file.load(start).intervals);
    EXPECT_FALSE(reread.load(start).lastSampleAt) << "the chain starts anew after a reload";
}

// A minute's batch is saved once, after its last sample, so the file holds
// all of it; a batch the desktop never counted writes nothing.
TEST(EffectiveUsageFile, ABatchIsSavedOnceWithAllItsSamples) {
    TempDir dir;
    ActiveWorkEffectiveUsageFile file(dir / "ambrel");
    const Timestamp start = local(2026, 3, 2, 10);
    std::vector<ActiveWorkUsageSample> away;
    for (int i = 12; i > 0; --i) away.push_back({start.addingSeconds(-i * 5.0), start.addingSeconds(-60), false});
    file.record(away, kShanghai);
    EXPECT_FALSE(std::filesystem::exists(file.path()));

    std::vector<ActiveWorkUsageSample> minute;
    for (int i = 0; i <= 12; ++i) minute.push_back({start.addingSeconds(i * 5.0), start.addingSeconds(i * 5.0), true});
    minute.push_back({start.addingSeconds(65), start, false});  // the desktop locked at the end
    file.record(minute, kShanghai);
    const Usage saved = decodeJSON<Usage>(readFile(file.path()));
    ASSERT_EQ(saved.intervals.size(), 1u);
    EXPECT_EQ(saved.intervals.front().start, start);
    EXPECT_EQ(saved.intervals.front().end, start.addingSeconds(60));
    EXPECT_EQ(saved.intervals, file.load(start).intervals);
}

TEST(EffectiveUsageFile, UnreadableFileIsMovedAsideNotOverwritten) {
    TempDir dir;
    createPrivateDirectories(dir.path());
    const std::string damaged = R"({"intervals":[{"start":"2026-03-02T02:00:00Z"}]})";
    writeFileAtomically(dir / "effective-usage.json", damaged);
    ActiveWorkEffectiveUsageFile file(dir.path());
    const Timestamp start = local(2026, 3, 2, 10);
    EXPECT_TRUE(file.load(start).intervals.empty());
    const auto aside = dir / ("effective-usage.json.damaged-" + std::to_string(start.wholeUnixSeconds()));
    ASSERT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(readFile(aside), damaged);
    file.record({{start, start, true}}, kShanghai);
    EXPECT_TRUE(decodeJSON<Usage>(readFile(file.path())).intervals.empty());

    TempDir other;
    writeFileAtomically(
        other / "effective-usage.json",
        R"({"intervals":[{"start":"2026-03-02T02:00:00Z","end":"2026-03-02T02:00:10Z"}],"lastSampleAt":"x"})");
    ActiveWorkEffectiveUsageFile extra(other.path());
    EXPECT_EQ(extra.load(start).intervals.size(), 1u) << "unknown keys are ignored";
}
