// Building the day and week review of a month against loading that month from
// its files, as a ratio (goal: below 1.5). Load: the home state (snapshot,
// presentation, about 3,000 history events) and the month's foreground usage
// (30 day files of five-second sampling). Build, with every cache empty: the
// review's input and state, each day's snapshot, the month-long snapshot, the
// shown period's analysis and distribution, and the month's timeline with its
// 2,000 work activities.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/period/AmbrelCanvasPresentation.h"
#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/capture/ActivityUsageStore.h"
#include "RatioReporter.h"
#include "support/TempDir.h"
#include "support/period/RealisticMonth.h"

namespace {

using namespace quenby;

// 2025-03-31 18:00 in Shanghai.
const Timestamp kNow = Timestamp::fromWholeUnixSeconds(1'743'415'200);
const std::string kZone = "Asia/Shanghai";

std::string& summary() {
    static std::string text;
    return text;
}

// What the build made, to check once that it did the work.
struct Built {
    size_t monthEvents = 0;
    size_t moments = 0;
};

Built buildMonth(const ActiveWorkHomeState& home, const ActivityUsageReport& usage,
                 const WorkActivityReview& review) {
    using app::AmbrelPeriodPresentation;
    app::WorkPeriodData data(kNow, home.history, home.currentItems(), home.historyIssue, std::nullopt, kZone);
    AmbrelPeriodPresentation period(std::move(data));
    // The month's usage and review stand in for the shown period's: more to read than a real day's.
    period.setStoredUsageKey(period.usageKey());
    period.setStoredUsage(usage);
    period.setStoredWorkReview(review);
    period.setStoredWorkReviewKey(period.usageKey());

    const std::string first = period.data().minDate();
    const std::string last = period.todayKey();
    for (const std::string& day : period.days(first, last)) benchmark::DoNotOptimize(period.snapshot(day, day));
    const auto& whole = period.snapshot(first, last);
    benchmark::DoNotOptimize(period.analysis());
    benchmark::DoNotOptimize(period.distribution());
    const auto timeline = app::WorkPeriodTimeline::make(period.events(first, last), &review,
                                                        app::WorkHomeCalendar::date(first, 4, kZone), kNow, kZone);
    return {whole.events.size(), timeline.moments.size()};
}

// Each iteration loads the month once and builds the review once, back to
// back, so both see the same machine load; the ratio compares the fastest of
// each over the run, the least disturbed measurement of either.
void BuildReviewVersusLoad(benchmark::State& state) {
    quenby::testing::TempDir dir;
    const auto month = quenby::testing::RealisticMonth::write(dir.path(), kNow, kZone);
    ActiveWorkStore store(month.activeWorkRoot);
    ActivityUsageStore usageStore(month.usageRoot);
    {
        const ActiveWorkHomeState home = store.loadHomeState(kNow);
        if (!home.history || home.historyIssue || home.history->events.size() != month.eventCount) {
            state.SkipWithError("the month does not read back");
        } else {
            const Built built = buildMonth(home, usageStore.report(month.start, kNow), month.review);
            if (built.monthEvents < month.eventCount / 2 || built.moments == 0)
                state.SkipWithError("the review of the month came out empty");
        }
    }
    double bestLoad = std::numeric_limits<double>::infinity();
    double bestBuild = bestLoad;
    for (auto _ : state) {
        std::optional<ActiveWorkHomeState> home;
        std::optional<ActivityUsageReport> usage;
        const double load = bench::secondsOf([&] {
            home = store.loadHomeState(kNow);
            usage = usageStore.report(month.start, kNow);
        });
        const double build = bench::secondsOf([&] { benchmark::DoNotOptimize(buildMonth(*home, *usage, month.review)); });
        bestLoad = std::min(bestLoad, load);
        bestBuild = std::min(bestBuild, build);
        state.SetIterationTime(load + build);
    }
    if (bestLoad == std::numeric_limits<double>::infinity()) return;  // skipped
    state.counters["load_ms"] = bestLoad * 1e3;
    state.counters["build_ms"] = bestBuild * 1e3;
    state.counters["build/load"] = bestBuild / bestLoad;
    // The last run is the one reported.
    char line[200];
    std::snprintf(line, sizeof line,
                  "period review of a month (%zu events): build %.2f ms, load %.2f ms; time ratio %.2fx (goal < 1.50x)",
                  month.eventCount, bestBuild * 1e3, bestLoad * 1e3, bestBuild / bestLoad);
    summary() = line;
}
BENCHMARK(BuildReviewVersusLoad)->MinTime(3.0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quenby::bench::runBenchmarks(argc, argv)) return 1;
    if (!summary().empty()) std::printf("%s\n", summary().c_str());
    return 0;
}
