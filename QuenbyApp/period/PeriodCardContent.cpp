#include "QuenbyApp/period/PeriodCardContent.h"

#include <algorithm>

#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyCore/foundation/LocalCalendar.h"

namespace quenby::app {

namespace {

using Presentation = AmbrelPeriodPresentation;
using Metric = WorkPeriodMetric;

bool available(const Presentation& period, const std::string& key) {
    return !(period.todayKey() < key) && !(key < period.data().minDate());
}

std::string dayLabel(const Presentation& period, const std::string& key) {
    if (key == period.todayKey()) return "今天";
    const std::string& zone = period.data().timeZoneID;
    const std::optional<CalendarDay> day = LocalCalendar::day(WorkHomeCalendar::date(key, 12, zone), zone);
    return day ? std::to_string(day->day) + "日" : std::string();
}

}  // namespace

// Trend card

double trendBarHeight(size_t count, size_t maximum) {
    return static_cast<double>(count) / static_cast<double>(std::max<size_t>(maximum, 1)) * kTrendBarMaxHeight;
}

WorkPeriodTrendContent trendContent(const Presentation& period) {
    WorkPeriodTrendContent out;
    out.title = period.mode() == Presentation::Mode::week ? "这一周的推进节奏" : "最近 7 天的推进节奏";
    std::vector<std::pair<std::string, const Presentation::Snapshot*>> days;
    size_t maximum = 1;
    for (const std::string& key : period.trendDates()) {
        const Presentation::Snapshot& snapshot = period.snapshot(key, key);
        maximum = std::max(maximum, snapshot.group(Metric::progress).size());
        days.emplace_back(key, &snapshot);
    }
    for (const auto& [key, snapshot] : days) {
        WorkPeriodTrendDay day;
        day.key = key;
        day.available = available(period, key);
        day.count = day.available ? snapshot->countLabel(Metric::progress) : " ";
        day.progressHeight = trendBarHeight(snapshot->group(Metric::progress).size(), maximum);
        day.completedHeight = trendBarHeight(snapshot->group(Metric::completed).size(), maximum);
        day.dayLabel = dayLabel(period, key);
        day.accessibilityLabel = period.label(key);
        if (day.available)
            day.accessibilityLabel += "，有进展 " + snapshot->countLabel(Metric::progress) + "，已完成 " +
                                      snapshot->countLabel(Metric::completed);
        else
            day.accessibilityLabel += "，不可用";
        day.selected = key == period.selectedDate();
        out.days.push_back(std::move(day));
    }
    return out;
}

bool openTrendDay(Presentation& period, const std::string& key) {
    if (!available(period, key)) return false;
    period.setMode(Presentation::Mode::day);
    period.select(key);
    return true;
}

// Distribution card

std::vector<WorkPeriodRingSegment> ringSegments(const std::vector<std::pair<std::string, size_t>>& counts,
                                                size_t total) {
    const double divisor = total < 1 ? 1.0 : static_cast<double>(total);
    const double gap = counts.size() >= 2 ? kRingSegmentGap : 0.0;
    std::vector<WorkPeriodRingSegment> out;
    size_t start = 0;
    for (const auto& [id, count] : counts) {
        const size_t end = start + count;
        // Trimmed to the circle, as a stroke can be; a share smaller than the
        // gap vanishes rather than running backwards.
        WorkPeriodRingSegment segment{id, std::min(static_cast<double>(start) / divisor, 1.0),
                                      std::min(static_cast<double>(end) / divisor - gap, 1.0)};
        segment.to = std::max(segment.to, segment.from);
        out.push_back(std::move(segment));
        start = end;
    }
    return out;
}

WorkPeriodDistributionContent distributionContent(const Presentation& period) {
    WorkPeriodDistributionContent out;
    out.title = period.isLive() ? "进展目前走到哪里" : "进展在期末走到哪里";
    out.total = period.current().group(Metric::progress).size();
    std::vector<std::pair<std::string, size_t>> counts;
    for (const Presentation::Distribution& entry : period.distribution()) {
        counts.emplace_back(entry.id, entry.items.size());
        out.legend.push_back(
            {entry.id, entry.title, std::to_string(entry.items.size()), WorkPeriodStyle::statusColor(entry.id)});
    }
    out.segments = ringSegments(counts, out.total);
    return out;
}

bool sheetDrill(const Presentation& period) {
    return period.sheet().has_value();
}

void openDistributionSheet(Presentation& period, const std::string& status) {
    period.show(Presentation::Sheet::distributionSheet(status), sheetDrill(period));
}

// Analysis card

std::optional<std::vector<WorkPeriodTextRun>> continuitySummary(const Presentation::Snapshot& snapshot, bool isLive) {
    struct Part {
        Metric metric;
        const char* noun;
        const char* liveTail;
        const char* endedTail;
    };
    static constexpr Part parts[] = {
        {Metric::carry, "件工作", "从之前延续至今", "从之前延续到本期末"},
        {Metric::waiting, "件事项", "仍在等待", "截至期末仍在等待"},
    };
    std::vector<WorkPeriodTextRun> runs;
    for (const Part& part : parts) {
        const size_t n = snapshot.group(part.metric).size();
        if (n == 0) continue;
        runs.push_back({runs.empty() ? "" : "；", ""});
        runs.push_back({std::to_string(n) + " " + part.noun, std::string("work-period://") + rawValue(part.metric)});
        runs.push_back({isLive ? part.liveTail : part.endedTail, ""});
    }
    if (runs.empty()) return std::nullopt;
    runs.front().text = snapshot.complete ? "" : "已记录的事项中，";
    runs.push_back({"。", ""});
    // Merge neighbouring plain runs and drop empty ones.
    std::vector<WorkPeriodTextRun> out;
    for (WorkPeriodTextRun& run : runs) {
        if (run.text.empty()) continue;
        if (!out.empty() && out.back().link.empty() && run.link.empty())
            out.back().text += run.text;
        else
            out.push_back(std::move(run));
    }
    return out;
}

WorkPeriodStyle::Role findingRole(Metric metric) {
    switch (metric) {
        case Metric::waiting:
            return WorkPeriodStyle::Role::waiting;
        case Metric::completed:
            return WorkPeriodStyle::Role::positive;
        case Metric::progress:
            return WorkPeriodStyle::Role::accent;
        case Metric::created:
        case Metric::carry:
        case Metric::resumed:
            return WorkPeriodStyle::Role::ink;
    }
    return WorkPeriodStyle::Role::ink;
}

std::string findingEvidence(const Presentation::Finding& finding) {
    if (finding.previousItems) return "查看两期依据";
    return std::to_string(finding.items.size()) + " 件事项 · 查看依据";
}

WorkPeriodAnalysisContent analysisContent(const Presentation& period) {
    WorkPeriodAnalysisContent out;
    const bool live = period.isLive();
    out.header = period.mode() == Presentation::Mode::day ? "每日简报" : "一周回顾";
    out.headerTrailing = live ? "阶段回顾" : "按本期记录整理";
    const Presentation::Analysis analysis = period.analysis();
    out.headline = period.workHeadline().value_or(analysis.title);
    out.insight = period.workInsight();
    if (auto summary = continuitySummary(period.current(), live))
        out.continuity = std::move(*summary);
    else
        out.continuity = {{out.insight ? "每段活动可展开查看原记忆及关联进展。" : analysis.summary, ""}};
    for (const Presentation::Finding& finding : analysis.findings)
        out.findings.push_back({finding.id, finding.title, finding.text, finding.symbol, findingRole(finding.metric),
                                findingEvidence(finding)});
    return out;
}

void openFindingSheet(Presentation& period, const std::string& findingID) {
    period.show(Presentation::Sheet::findingSheet(findingID), sheetDrill(period));
}

std::optional<WorkPeriodMetric> periodLinkMetric(std::string_view address) {
    constexpr std::string_view prefix = "work-period://";
    if (!address.starts_with(prefix)) return std::nullopt;
    std::string_view host = address.substr(prefix.size());
    host = host.substr(0, host.find_first_of("/?#"));
    for (Metric metric : {Metric::carry, Metric::waiting})
        if (host == rawValue(metric)) return metric;
    return std::nullopt;
}

bool openPeriodLink(Presentation& period, std::string_view address) {
    const std::optional<Metric> metric = periodLinkMetric(address);
    if (!metric) return false;
    period.show(Presentation::Sheet::metricSheet(*metric), sheetDrill(period));
    return true;
}

}  // namespace quenby::app
