#include "QuenbyApp/period/WorkPeriodUsageContent.h"

#include <algorithm>
#include <cmath>

#include "QuenbyApp/period/AmbrelPeriodUsageData.h"
#include "QuenbyApp/period/WorkHomeCalendar.h"

namespace quenby::app {

namespace {

using Role = WorkPeriodStyle::Role;

Role roleOf(ActivityUsageKind kind) {
    switch (kind) {
        case ActivityUsageKind::foreground: return Role::accent;
        case ActivityUsageKind::quiet: return Role::waiting;
        case ActivityUsageKind::unavailable: return Role::secondary;
    }
    return Role::secondary;
}

double clampUnit(double value) {
    if (!(value > 0)) return 0;  // NaN too
    return std::min(value, 1.0);
}

}  // namespace

std::string usageHeadline(const ActivityUsageReport& report) {
    const double foreground = report.foregroundDuration;
    if (!(foreground > 0)) return kUsageNoForeground;
    return (foreground >= 60 ? "约 " : "") + WorkUsageFormat::duration(foreground);
}

std::string usageSummary(const ActivityUsageReport& report) {
    const double recorded = report.observedDuration();
    const double unrecorded = std::max(0.0, report.end.secondsSince(report.start) - recorded);
    return "已统计前台使用 · 有状态记录 " + WorkUsageFormat::duration(recorded) + " · 未记录 " +
           WorkUsageFormat::duration(unrecorded);
}

std::string usageSharePercent(double share) {
    return std::to_string(static_cast<long long>(std::round(share * 100))) + "%";
}

WorkPeriodUsageBar usageBar(const AmbrelPeriodPresentation& period, const ActivityUsageReport& report,
                            const std::string& day) {
    const std::string& zone = period.data().timeZoneID;
    const bool week = period.mode() == AmbrelPeriodPresentation::Mode::week;
    const Timestamp from = WorkHomeCalendar::date(day, 4, zone);
    const Timestamp to = WorkHomeCalendar::date(WorkHomeCalendar::add(day, 1, zone), 4, zone);
    const double length = to.secondsSince(from);

    WorkPeriodUsageBar bar;
    bar.key = day;
    if (week) bar.label = period.label(day);
    bar.height = week ? 16 : 24;
    bar.showsAxis = !week || day == period.cutoff();
    if (length > 0) {
        bar.elapsed = clampUnit(report.end.secondsSince(from) / length);
        for (const ActivityUsageInterval& interval : report.intervals) {
            const std::optional<ActivityUsageInterval> part = interval.clipped(from, to);
            if (!part) continue;
            const double duration = part->duration();
            bar.recorded += duration;
            bar.segments.push_back({part->start().secondsSince(from) / length, duration / length,
                                    roleOf(part->kind())});
        }
    }
    bar.accessibilityLabel = period.label(day) + "时间轴，有状态记录 " + WorkUsageFormat::duration(bar.recorded);
    return bar;
}

std::array<WorkPeriodUsageLegendEntry, 4> usageLegend(const ActivityUsageReport& report) {
    return {{{"前台使用", Role::accent},
             {"长时间无输入 · " + WorkUsageFormat::duration(report.quietDuration), Role::waiting},
             {"锁屏等不可用 · " + WorkUsageFormat::duration(report.unavailableDuration), Role::secondary},
             {"未记录", Role::border}}};
}

WorkPeriodUsageContent usageContent(const AmbrelPeriodPresentation& period, bool showsAllApplications) {
    WorkPeriodUsageContent content;
    const std::optional<ActivityUsageReport> report = period.usage();
    if (!report) {
        content.message = kUsageLoading;
        return content;
    }
    content.issue = report->issue;
    if (!report->hasObservations()) {
        content.state = WorkPeriodUsageContent::State::noRecords;
        content.message = kUsageNoRecords;
        return content;
    }
    content.state = WorkPeriodUsageContent::State::recorded;
    content.headline = usageHeadline(*report);
    content.summary = usageSummary(*report);
    for (const std::string& day : period.days(period.start(), period.cutoff()))
        content.bars.push_back(usageBar(period, *report, day));
    content.legend = usageLegend(*report);

    const double total = report->foregroundDuration;
    const std::vector<ActivityUsageReport::ApplicationTotal>& applications = report->applications;
    content.applicationCount = applications.size();
    const size_t visible =
        showsAllApplications ? applications.size() : std::min(applications.size(), kUsageCollapsedApplications);
    for (size_t i = 0; i < visible; ++i) {
        const ActivityUsageReport::ApplicationTotal& application = applications[i];
        const double share = total > 0 ? application.duration / total : 0;
        WorkPeriodUsageApplicationRow row;
        row.id = application.id();
        row.name = application.application.name;
        row.duration = WorkUsageFormat::duration(application.duration);
        if (total >= kUsageShareThreshold) row.share = usageSharePercent(share);
        row.fraction = clampUnit(share);
        content.applications.push_back(std::move(row));
    }
    if (applications.size() > kUsageCollapsedApplications)
        content.toggleTitle =
            showsAllApplications ? std::string("收起") : "查看全部 " + std::to_string(applications.size()) + " 个 App";
    return content;
}

}  // namespace quenby::app
