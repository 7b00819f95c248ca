#include "QuenbyApp/period/PeriodTimelineRows.h"

#include <algorithm>

#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyApp/window/AmbrelTheme.h"
#include "QuenbyApp/window/LocalTimeText.h"

namespace quenby::app {

namespace {

using Kind = WorkPeriodTimeline::Kind;
using Role = WorkPeriodStyle::Role;

std::string joined(const std::vector<std::string>& names, const char* separator) {
    std::string result;
    for (const std::string& name : names) {
        if (!result.empty()) result += separator;
        result += name;
    }
    return result;
}

}  // namespace

WorkTimelineMark workTimelineMark(Kind kind) {
    const auto role = [](Role r, const char* symbol) { return WorkTimelineMark{WorkPeriodStyle::color(r), symbol}; };
    switch (kind) {
        case Kind::activity:
            return role(Role::accent, "text.alignleft");
        case Kind::changes:
            return role(Role::accent, "arrow.left.arrow.right");
        case Kind::created:
            return {WorkPeriodColor{WorkPeriodColor::Base::adaptive, 1, AmbrelTheme::violet, AmbrelTheme::violet},
                    "plus"};
        case Kind::progress:
            return role(Role::accent, "arrow.up.right");
        case Kind::completed:
            return role(Role::positive, "checkmark");
        case Kind::waiting:
            return role(Role::waiting, "clock");
        case Kind::resumed:
            return role(Role::accent, "play.fill");
        case Kind::reopened:
            return role(Role::risk, "arrow.uturn.backward");
        case Kind::removed:
            return role(Role::secondary, "minus");
    }
    return role(Role::accent, "text.alignleft");
}

namespace workTimeline {

WorkTimelinePaging paging(size_t momentCount, int visibleCount) {
    WorkTimelinePaging result;
    if (visibleCount < 0 || static_cast<size_t>(visibleCount) < momentCount) {
        result.kind = WorkTimelinePaging::Kind::expand;
        const size_t hidden = momentCount - static_cast<size_t>(std::max(visibleCount, 0));
        result.text = "展开后续 " + std::to_string(hidden) + " 个节点";
        result.nextVisibleCount = std::max(visibleCount, 0) + pageStep;
    } else if (visibleCount > pageStep) {
        result.kind = WorkTimelinePaging::Kind::collapse;
        result.text = "收起时间轴";
        result.nextVisibleCount = pageStep;
    }
    return result;
}

WorkTimelineCard card(const AmbrelPeriodPresentation& period, const WorkPeriodTimeline& timeline, int visibleCount) {
    WorkTimelineCard result;
    const bool week = period.mode() == AmbrelPeriodPresentation::Mode::week;
    result.title = week ? "一周回顾" : "今日回顾";
    result.reviewLoaded =
        period.storedWorkReviewKey() && *period.storedWorkReviewKey() == period.usageKey() && period.storedWorkReview();
    result.countsFirst =
        result.reviewLoaded ? std::to_string(timeline.activityCount) + " 段工作记忆" : "工作记忆读取中";
    result.countsSecond = std::to_string(timeline.changedItemCount) + " 件事项有变化";
    if (timeline.moments.empty()) {
        result.emptyLines = result.reviewLoaded ? std::vector<std::string>{"这段时间还没有可回顾的记录",
                                                                           "记录留下后，会按时间串起工作内容与进展。"}
                                                : std::vector<std::string>{"正在读取本期工作记忆…"};
        return result;
    }

    const std::string& zone = period.data().timeZoneID;
    const LocalTimeText& clocks = period.timeText();
    const size_t shown = std::min(timeline.moments.size(), static_cast<size_t>(std::max(visibleCount, 0)));
    std::string previousDay;
    for (size_t i = 0; i < shown; ++i) {
        const WorkPeriodTimeline::Moment& moment = timeline.moments[i];
        WorkTimelineRow row;
        row.moment = i;
        if (week) {
            const std::string day = WorkHomeCalendar::logicalDayKey(moment.start, zone);
            if (i == 0 || day != previousDay) row.heading = period.label(day);
            previousDay = day;
        }
        row.startClock = clocks.shortTime(moment.start);
        if (moment.kind == Kind::activity) {
            std::string end = clocks.shortTime(moment.end);
            if (end != row.startClock) row.endClock = std::move(end);
        }
        row.mark = workTimelineMark(moment.kind);
        row.label = moment.label();
        row.savedTag = moment.kind != Kind::activity;
        row.title = moment.title;
        row.summary = moment.summary;
        row.applications = joined(moment.applications, " · ");
        row.last = i + 1 == shown;
        row.accessibleName =
            period.timestamp(moment.start) + "，" + row.label + "，" + moment.title + "，查看过程与来源";
        row.destination = moment.destination();
        result.rows.push_back(std::move(row));
    }
    result.paging = paging(timeline.moments.size(), visibleCount);
    return result;
}

std::vector<WorkTimelineNext> nextBlocks(const AmbrelPeriodPresentation& period) {
    std::vector<WorkTimelineNext> blocks;
    const Timestamp through = period.through(period.cutoff());
    const auto block = [&](const ActiveWorkHistory::Item& item, const char* label, const char* symbol, Role role) {
        blocks.push_back({label, symbol, role, item.title, item.progress,
                          AmbrelPeriodPresentation::Sheet::itemSheet(item.id, through)});
    };
    if (const auto continuing = timelineContinuing(period)) {
        block(*continuing, "接着做", "arrow.turn.down.right", Role::accent);
    }
    if (const auto waiting = timelineWaiting(period)) block(*waiting, "等待中", "clock", Role::waiting);
    return blocks;
}

bool looksSame(const WorkTimelineCard& a, const WorkTimelineCard& b) {
    if (a.rows.size() != b.rows.size()) return false;
    WorkTimelineCard leading = a;
    for (size_t i = 0; i < leading.rows.size(); ++i) leading.rows[i].destination = b.rows[i].destination;
    return leading == b;
}

bool looksSame(const std::vector<WorkTimelineNext>& a, const std::vector<WorkTimelineNext>& b) {
    if (a.size() != b.size()) return false;
    std::vector<WorkTimelineNext> leading = a;
    for (size_t i = 0; i < leading.size(); ++i) leading[i].destination = b[i].destination;
    return leading == b;
}

}  // namespace workTimeline

void WorkTimelineVisibleCount::follow(const std::string& usageKey) {
    if (key_ && *key_ != usageKey) value_ = workTimeline::pageStep;
    key_ = usageKey;
}

}  // namespace quenby::app
