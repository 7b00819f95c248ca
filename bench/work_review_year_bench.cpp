// The home page's review of a day and of a week over a year of history,
// against loading that period's files, as a ratio (goal: at most 2). The load
// is what the home controller runs when the page asks for a period: the
// period's usage report, then its work review (the period's memories from the
// memory index, the events they cover, the review built), then what the
// timeline card draws from both. The baseline reads the same period's files:
// each segment's events file with every line parsed by the JSON library
// alone, and each usage day file parsed the same way.
//
// The year: 52 weeks of 2025 in Shanghai, working days from nine to half past
// six with gaps and a few weekend windows, a ten-minute memory with one or two
// work activities for nearly every recorded window and a six-hour rollup over
// them (about 14,000 memories in the index), usage day files of five-second
// runs over a dozen applications. The shown week (and its Wednesday, the
// shown day) holds what the capture records: 60 events a window in the
// realistic mix, accessibility trees of 1-20 KB among them; the other weeks
// hold one event a window, so the fixture stays near 200 MB. The memory store
// is the long-lived one with its index parsed, as in the program after its
// first read. That first read (a fresh store parsing the year's index) and
// one memory saved into the year's index (the longest a load waits behind the
// memory pass, which holds the store while it writes) are reported apart.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QuenbyApp/period/AmbrelCanvasPresentation.h"
#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/PeriodTimelineRows.h"
#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyCore/activework/review/WorkActivityReviewReader.h"
#include "QuenbyCore/capture/ActivityUsageStore.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/memory/store/MemoryStore.h"
#include "MemoryIndexFixture.h"
#include "PlainFile.h"
#include "RatioReporter.h"
#include "RealisticEvents.h"
#include "support/TempDir.h"

namespace {

using namespace quenby;
using app::AmbrelPeriodPresentation;
namespace fs = std::filesystem;

const std::string kZone = "Asia/Shanghai";
// Monday 2025-01-06 00:00 in Shanghai.
constexpr int64_t kYearStart = 1'736'092'800;
constexpr int kDays = 52 * 7;
// The shown week starts on Monday 2025-06-16; the shown day is its Wednesday.
constexpr int kShownWeekStartDay = 23 * 7;
constexpr int kShownDay = kShownWeekStartDay + 2;
constexpr int kFirstSlot = 9 * 6;          // 09:00
constexpr int kEndSlot = 18 * 6 + 3;       // 18:30
constexpr int kEventsPerShownWindow = 60;  // one every ten seconds

constexpr std::array<const char*, 12> kApplications = {
    "org.mozilla.firefox", "org.gnome.Terminal", "code", "org.libreoffice.LibreOffice.writer",
    "org.libreoffice.LibreOffice.calc", "org.gnome.Nautilus", "org.gnome.Evolution", "com.slack.Slack",
    "org.gnome.TextEditor", "com.google.Chrome", "md.obsidian.Obsidian", "us.zoom.Zoom"};

std::string& summary() {
    static std::string text;
    return text;
}

Timestamp localMoment(int day, int slot) {
    return Timestamp::fromWholeUnixSeconds(kYearStart + int64_t(day) * 86'400 + int64_t(slot) * 600);
}

std::string memoryBody(std::mt19937& rng) {
    std::string body = "## Memory summary\n整理了项目进度文档，核对了发布说明里的数字。\n\n## Recording summary\n";
    for (int i = 0; i < 10; ++i)
        body += "### 任务 " + std::to_string(rng() % 100) + "\n- 在编辑器里修改了进度表的第 " +
                std::to_string(rng() % 40) + " 行，并和同事确认了结果。\n";
    return body;
}

struct Year {
    quenby::testing::TempDir temp;
    fs::path eventStream = temp / "event-stream";
    fs::path usageRoot = temp / "event-stream" / "activity-usage";
    fs::path memoriesRoot = temp / "memories";
    Timestamp now = localMoment(kDays, 18 * 6);
    Timestamp memoryStart;
    std::string shownDay;
    size_t segments = 0;
    size_t memories = 0;
    size_t shownWeekEvents = 0;
    size_t indexBytes = 0;

    Year() {
        std::mt19937 rng(20250616);
        std::uniform_real_distribution<double> unit(0, 1);
        createPrivateDirectories(eventStream / "segments");
        createPrivateDirectories(usageRoot);
        createPrivateDirectories(memoriesRoot);
        const ActivityUsageStore usage(usageRoot);
        std::vector<MemoryResource> all;
        for (int day = 0; day < kDays; ++day) {
            const bool weekday = day % 7 < 5;
            const bool shownWeek = day >= kShownWeekStartDay && day < kShownWeekStartDay + 7;
            bool recorded = false;
            for (int slot = kFirstSlot; slot < kEndSlot; ++slot) {
                if (unit(rng) >= (weekday ? 0.9 : 0.05)) continue;
                recorded = true;
                const Timestamp start = localMoment(day, slot);
                const int count = shownWeek ? kEventsPerShownWindow : 1;
                const fs::path folder = eventStream / "segments" / SegmentStore::segmentName(start);
                fs::create_directory(folder);
                std::string lines;
                std::vector<Uuid> ids;
                Timestamp last = start;
                for (int i = 0; i < count; ++i) {
                    last = start.addingSeconds(600.0 * i / count + 3);
                    const HistoryEvent event = bench::realisticEvent(rng, last);
                    ids.push_back(event.id);
                    lines += encodeJSON(event) + "\n";
                }
                bench::writePlainFile(folder / "events.jsonl", lines);
                bench::writePlainFile(folder / "metadata.json",
                                      encodeJSON(SegmentMetadata(start, last, count, count), {.pretty = true}));
                ++segments;
                if (shownWeek) shownWeekEvents += static_cast<size_t>(count);
                if (unit(rng) >= 0.96) continue;  // a window the memory pass has not reached

                MemoryResource::Fields f;
                f.id = Uuid::random();
                f.createdAt = start.addingSeconds(690);
                f.windowStartedAt = start;
                f.windowEndedAt = start.addingSeconds(600);
                f.providerID = "fake";
                f.eventCount = count;
                f.title = "整理项目进度 " + std::to_string(rng() % 1000);
                f.description = "Edited the progress table and checked the release notes.";
                f.applications = {kApplications[rng() % kApplications.size()]};
                f.sourceEventIDs = ids;
                f.sourceSegmentPaths = {(folder / "events.jsonl").string()};
                f.markdown = memoryBody(rng);
                const size_t half = std::max<size_t>(1, ids.size() / 2);
                std::vector<MemoryWorkActivity> activities{
                    MemoryWorkActivity("修改进度表", "在编辑器里修改了进度表并核对了数字。",
                                       std::vector<Uuid>(ids.begin(), ids.begin() + static_cast<ptrdiff_t>(half)))};
                if (ids.size() > 1 && rng() % 4 == 0)
                    activities.emplace_back("回复同事", "在聊天里回复了同事关于发布时间的问题。",
                                            std::vector<Uuid>(ids.begin() + static_cast<ptrdiff_t>(half), ids.end()));
                f.workActivities = std::move(activities);
                all.emplace_back(std::move(f));
            }
            if (recorded) writeUsageDay(usage, rng, day);
        }
        bench::addSixHourRollups(all, [&] { return memoryBody(rng); });
        indexBytes = bench::writeMemoryIndex(memoriesRoot / "index.json", all);
        memories = all.size();
        memoryStart = all.back().windowStartedAt();
        shownDay = app::WorkHomeCalendar::key(localMoment(kShownDay, 12 * 6), kZone);
        std::fprintf(stderr, "fixture: %zu segments, %zu memories, %zu index bytes, %zu events in the shown week\n",
                     segments, memories, indexBytes, shownWeekEvents);
    }

    // Foreground runs of five-second samples with quiet stretches, nine to half past six.
    void writeUsageDay(const ActivityUsageStore& usage, std::mt19937& rng, int day) {
        Json intervals = Json::array();
        Timestamp cursor = localMoment(day, kFirstSlot).addingSeconds(5.0 * (rng() % 120));
        const Timestamp close = localMoment(day, kEndSlot);
        while (cursor < close) {
            const bool quiet = rng() % 100 < 7;
            const int samples = quiet ? 12 + static_cast<int>(rng() % 168)
                                : rng() % 5 ? 1 + static_cast<int>(rng() % 24)
                                            : 1 + static_cast<int>(rng() % 240);
            const Timestamp end = std::min(cursor.addingSeconds(5.0 * samples), close);
            const char* application = kApplications[rng() % kApplications.size()];
            const ActivityUsageInterval interval =
                quiet ? ActivityUsageInterval(cursor, end, ActivityUsageKind::quiet)
                      : ActivityUsageInterval(cursor, end, ActivityUsageKind::foreground,
                                              ActivityUsageApplication{application, application},
                                              std::string(application) + "#" + std::to_string(rng() % 4));
            intervals.push_back(json::encodeValue(interval));
            cursor = end;
        }
        // Nine to half past six in Shanghai is one UTC day.
        Json file = Json::object();
        file["intervals"] = std::move(intervals);
        file["schemaVersion"] = 1;
        bench::writePlainFile(usage.dayFileURL(unixDayNumber(localMoment(day, kFirstSlot))), encodePretty(file));
    }
};

Year& year() {
    static Year y;
    return y;
}

// The page's stores over the year, kept as the program keeps them.
struct Stores {
    explicit Stores(Year& y) : year(y) {}
    Year& year;
    SegmentStore segments{year.eventStream, 600};
    ActivityUsageStore usage{year.usageRoot};
    MemoryStore memories{year.memoriesRoot};
    WorkActivityReviewReader reader{memories, segments};
};

std::unique_ptr<AmbrelPeriodPresentation> shownPeriod(const Year& y, AmbrelPeriodPresentation::Mode mode) {
    auto period = std::make_unique<AmbrelPeriodPresentation>(
        app::WorkPeriodData(y.now, std::nullopt, {}, std::nullopt, y.memoryStart, kZone));
    period->setMode(mode);
    period->select(y.shownDay);
    return period;
}

Timestamp periodFrom(const AmbrelPeriodPresentation& period) {
    return app::WorkHomeCalendar::date(period.start(), 4, kZone);
}

// What the home controller does for the shown period, then the card the
// timeline view draws; answers the number of activities shown.
size_t loadAndShow(AmbrelPeriodPresentation& period, Stores& stores) {
    const Timestamp from = periodFrom(period);
    const Timestamp to = period.usageEnd();
    ActivityUsageReport usage = stores.usage.report(from, to);
    WorkActivityReview review = stores.reader.report(from, to, {}, usage);
    const std::string key = period.usageKey();
    period.setStoredUsageKey(key);
    period.setStoredUsage(std::move(usage));
    period.setStoredWorkReviewKey(key);
    period.setStoredWorkReview(std::move(review));
    const app::WorkPeriodTimeline timeline = app::timeline(period);
    const app::WorkTimelineCard card = app::workTimeline::card(period, timeline, app::workTimeline::pageStep);
    benchmark::DoNotOptimize(card);
    return card.reviewLoaded ? timeline.activityCount : 0;
}

// The period's files, read and parsed by the JSON library alone; answers the values parsed.
size_t loadFiles(const Year& y, Timestamp from, Timestamp to) {
    size_t values = 0;
    for (Timestamp start = SegmentStore::segmentStart(from, 600); start < to; start = start.addingSeconds(600)) {
        const auto bytes = readFileIfExists(y.eventStream / "segments" / SegmentStore::segmentName(start) /
                                            "events.jsonl");
        if (!bytes) continue;
        std::string_view rest(*bytes);
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            if (!line.empty()) {
                benchmark::DoNotOptimize(parseJSON(line));
                ++values;
            }
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
    }
    const ActivityUsageStore layout(y.usageRoot);
    for (int64_t day = unixDayNumber(from); day <= unixDayNumber(to.addingSeconds(-0.001)); ++day) {
        if (const auto bytes = readFileIfExists(layout.dayFileURL(day))) {
            benchmark::DoNotOptimize(parseJSON(*bytes));
            ++values;
        }
    }
    return values;
}

constexpr double kNone = std::numeric_limits<double>::infinity();

// The fastest of each over a run, in seconds.
struct Figures {
    double load = kNone;
    double files = kNone;
};
std::map<std::string, Figures>& figures() {
    static std::map<std::string, Figures> all;
    return all;
}
double firstWeekSeconds = kNone;
double fastestSave = kNone;
double slowestSave = 0;

// Each iteration loads the period's files and the page's review back to
// back, so both see the same machine load; the ratio compares the fastest of
// each over the run, the least disturbed measurement of either.
void ReviewVersusFiles(benchmark::State& state, AmbrelPeriodPresentation::Mode mode, const char* name) {
    Year& y = year();
    Stores stores(y);
    auto period = shownPeriod(y, mode);
    const Timestamp from = periodFrom(*period);
    const Timestamp to = period->usageEnd();
    if (loadAndShow(*period, stores) == 0 || loadFiles(y, from, to) == 0) {
        state.SkipWithError("the period reads back empty");
        return;
    }
    Figures& best = figures()[name];
    for (auto _ : state) {
        const double files = bench::secondsOf([&] { benchmark::DoNotOptimize(loadFiles(y, from, to)); });
        const double load = bench::secondsOf([&] { benchmark::DoNotOptimize(loadAndShow(*period, stores)); });
        best.files = std::min(best.files, files);
        best.load = std::min(best.load, load);
        state.SetIterationTime(files + load);
    }
    state.counters["load_ms"] = best.load * 1e3;
    state.counters["files_ms"] = best.files * 1e3;
    state.counters["load/files"] = best.load / best.files;
}
void DayReviewVersusFiles(benchmark::State& state) {
    ReviewVersusFiles(state, AmbrelPeriodPresentation::Mode::day, "day");
}
void WeekReviewVersusFiles(benchmark::State& state) {
    ReviewVersusFiles(state, AmbrelPeriodPresentation::Mode::week, "week");
}
BENCHMARK(DayReviewVersusFiles)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WeekReviewVersusFiles)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The program's first review: a fresh memory store parses the year's index.
void FirstWeekReviewOfAFreshStore(benchmark::State& state) {
    Year& y = year();
    for (auto _ : state) {
        state.PauseTiming();
        auto stores = std::make_unique<Stores>(y);
        auto period = shownPeriod(y, AmbrelPeriodPresentation::Mode::week);
        state.ResumeTiming();
        firstWeekSeconds =
            std::min(firstWeekSeconds, bench::secondsOf([&] { benchmark::DoNotOptimize(loadAndShow(*period, *stores)); }));
        state.PauseTiming();
        stores.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstWeekReviewOfAFreshStore)->Iterations(3)->Unit(benchmark::kMillisecond);

// One memory saved into the year's index by the long-lived store, as the
// memory pass saves each window's memory; a load waits at most this long.
void SaveIntoTheYear(benchmark::State& state) {
    Year& y = year();
    Stores stores(y);
    const auto latest = stores.memories.loadRecent(1, MemoryGranularity::tenMinutes);
    if (latest.empty()) {
        state.SkipWithError("no memory to save again");
        return;
    }
    stores.memories.save(latest.front());  // the store now keeps what it wrote
    for (auto _ : state) {
        const double save = bench::secondsOf([&] { stores.memories.save(latest.front()); });
        fastestSave = std::min(fastestSave, save);
        slowestSave = std::max(slowestSave, save);
    }
}
BENCHMARK(SaveIntoTheYear)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quenby::bench::runBenchmarks(argc, argv)) return 1;
    char line[400];
    for (const char* name : {"day", "week"}) {
        const auto it = figures().find(name);
        if (it == figures().end() || it->second.files == kNone) continue;
        std::snprintf(line, sizeof line,
                      "the %s's review over a year: load %.1f ms, its files %.1f ms; time ratio %.2fx (goal at most 2x)\n",
                      name, it->second.load * 1e3, it->second.files * 1e3, it->second.load / it->second.files);
        summary() += line;
    }
    if (firstWeekSeconds != kNone) {
        std::snprintf(line, sizeof line, "the first week's review of a fresh store (the index parsed): %.0f ms\n",
                      firstWeekSeconds * 1e3);
        summary() += line;
    }
    if (fastestSave != kNone) {
        std::snprintf(line, sizeof line, "one memory saved into the year's index: %.0f-%.0f ms\n", fastestSave * 1e3,
                      slowestSave * 1e3);
        summary() += line;
    }
    std::printf("%s", summary().c_str());
    return 0;
}
