#include "QuenbyApp/period/WorkPeriodTimeline.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_set>

#include "QuenbyApp/period/PeriodSheetTexts.h"
#include "QuenbyApp/period/WorkHomeCalendar.h"

namespace quenby::app {
namespace {

using Event = ActiveWorkHistory::Event;
using EventKind = ActiveWorkHistory::Event::Kind;
using Kind = WorkPeriodTimeline::Kind;

// Memories of one item this close together read as one stretch of work.
constexpr double kFoldGapSeconds = 1200;

Kind timelineKind(EventKind kind) {
    switch (kind) {
        case EventKind::created: return Kind::created;
        case EventKind::progress: return Kind::progress;
        case EventKind::completed: return Kind::completed;
        case EventKind::waiting: return Kind::waiting;
        case EventKind::resumed: return Kind::resumed;
        case EventKind::reopened: return Kind::reopened;
        case EventKind::removed: return Kind::removed;
        case EventKind::baseline:
        case EventKind::updated: break;  // never kept
    }
    return Kind::changes;
}

// The phrase after "n 件事项" for a minute in which every item changed alike.
const char* manyItemsPhrase(EventKind kind) {
    // Baselines and rewrites are never kept as moments.
    if (kind == EventKind::baseline || kind == EventKind::updated) return "有了变化";
    return historyEventKindLabel(kind);
}

int64_t minuteNumber(Timestamp at) {
    const int64_t seconds = at.wholeUnixSeconds();
    return seconds / 60 - (seconds % 60 < 0 ? 1 : 0);
}

void appendActivityMoments(const WorkActivityReview& review, Timestamp from, Timestamp to,
                           const std::string& timeZoneID, WorkPeriodTimeline& timeline) {
    using Row = WorkActivityReview::Row;
    using Activity = WorkActivityReview::Activity;
    std::vector<std::pair<const Row*, const Activity*>> pairs;
    for (const Row& row : review.rows) {
        for (const Activity& activity : row.activities) {
            if (activity.start < to && activity.end > from) pairs.emplace_back(&row, &activity);
        }
    }
    // Stable, so an activity listed under several rows comes from the first.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        if (a.second->start != b.second->start) return a.second->start < b.second->start;
        return a.second->id < b.second->id;
    });

    std::unordered_set<std::string> seen;
    std::vector<WorkPeriodTimeline::Moment>& moments = timeline.moments;
    for (const auto& [row, activity] : pairs) {
        if (!seen.insert(activity->id).second) continue;
        const Timestamp start = std::max(activity->start, from);
        const Timestamp end = std::min(activity->end, to);
        WorkPeriodTimeline::Moment* last = moments.empty() ? nullptr : &moments.back();
        // Only an item's memories fold, and never across the 04:00 boundary.
        if (last != nullptr && row->item && last->rowID == row->id &&
            start.secondsSince(last->end) <= kFoldGapSeconds &&
            WorkHomeCalendar::logicalDayKey(start, timeZoneID) ==
                WorkHomeCalendar::logicalDayKey(last->start, timeZoneID)) {
            last->end = std::max(last->end, end);
            last->activityCount += 1;
            last->summary = activity->summary;
            std::set<std::string> applications(last->applications.begin(), last->applications.end());
            applications.insert(activity->applications.begin(), activity->applications.end());
            last->applications.assign(applications.begin(), applications.end());
            continue;
        }
        WorkPeriodTimeline::Moment moment;
        moment.id = "memory/" + activity->id;
        moment.start = start;
        moment.end = end;
        moment.kind = Kind::activity;
        moment.title = row->item ? row->item->title : activity->title;
        moment.summary = activity->summary;
        moment.applications = activity->applications;
        moment.activityCount = 1;
        moment.rowID = row->id;
        moments.push_back(std::move(moment));
    }
    timeline.activityCount = static_cast<int>(seen.size());
}

// The event that speaks for one item in a minute; `events` in saved order.
const Event* representative(const std::vector<const Event*>& events) {
    const Event* latest = events.back();
    if (latest->kind == EventKind::removed) return latest;
    static const std::vector<EventKind> completedOrder{EventKind::completed};
    static const std::vector<EventKind> waitingOrder{EventKind::waiting};
    static const std::vector<EventKind> otherOrder{EventKind::reopened, EventKind::resumed, EventKind::progress,
                                                   EventKind::created};
    const std::string& status = latest->item.status;
    const auto& order = status == ActiveWorkHistory::Status::completed ? completedOrder
                        : status == ActiveWorkHistory::Status::waiting ? waitingOrder
                                                                       : otherOrder;
    for (EventKind kind : order) {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if ((*it)->kind == kind) return *it;
        }
    }
    return latest;
}

// One minute's kept events, in saved order.
WorkPeriodTimeline::Moment changeMoment(int64_t minute, const std::vector<const Event*>& events) {
    std::map<std::string, std::vector<const Event*>> byItem;
    for (const Event* event : events) byItem[event->item.id].push_back(event);
    std::vector<const Event*> representatives;
    for (const auto& [id, itemEvents] : byItem) representatives.push_back(representative(itemEvents));
    std::stable_sort(representatives.begin(), representatives.end(),
                     [](const Event* a, const Event* b) { return a->sequence < b->sequence; });
    const Event& leading = *representatives.back();
    const bool mixed = std::any_of(representatives.begin(), representatives.end(),
                                   [&](const Event* e) { return e->kind != leading.kind; });

    WorkPeriodTimeline::Moment moment;
    moment.id = "changes/" + std::to_string(minute);
    moment.start = events.front()->recordedAt;
    moment.end = events.back()->recordedAt;
    moment.kind = mixed ? Kind::changes : timelineKind(leading.kind);
    if (representatives.size() == 1) {
        moment.title = events.back()->item.title;
        moment.summary = events.back()->item.progress;
    } else {
        moment.title = std::to_string(representatives.size()) + " 件事项" +
                       (mixed ? "有了变化" : manyItemsPhrase(leading.kind));
        for (size_t i = 0; i < representatives.size() && i < 3; ++i) {
            if (i > 0) moment.summary += "、";
            moment.summary += representatives[i]->item.title;
        }
        moment.summary += representatives.size() > 3 ? "等；展开查看全部变化。" : "。";
    }
    moment.activityCount = 0;
    for (const Event* event : events) moment.events.push_back(*event);
    return moment;
}

}  // namespace

std::string WorkPeriodTimeline::Moment::label() const {
    switch (kind) {
        case Kind::activity: return activityCount < 2 ? "工作记忆" : std::to_string(activityCount) + " 段工作记忆";
        case Kind::changes: return "事项变化";
        case Kind::created: return "首次纳入关注";
        case Kind::progress: return "记录新进展";
        case Kind::completed: return "记录完成";
        case Kind::waiting: return "进入等待";
        case Kind::resumed: return "解除等待";
        case Kind::reopened: return "重新打开";
        case Kind::removed: return "移出清单";
    }
    return {};
}

AmbrelPeriodPresentation::Sheet WorkPeriodTimeline::Moment::destination() const {
    using Sheet = AmbrelPeriodPresentation::Sheet;
    if (rowID) return Sheet::activitySheet(*rowID);
    std::vector<Uuid> ids;
    for (const Event& event : events) ids.push_back(event.id);
    return Sheet::timelineEventsSheet(std::move(ids));
}

WorkPeriodTimeline WorkPeriodTimeline::make(const std::vector<const ActiveWorkHistory::Event*>& events,
                                            const WorkActivityReview* review, Timestamp from, Timestamp to,
                                            const std::string& timeZoneID) {
    WorkPeriodTimeline timeline;
    if (review != nullptr) appendActivityMoments(*review, from, to, timeZoneID, timeline);

    std::vector<const Event*> kept;
    for (const Event* event : events) {
        if (event->recordedAt < from || event->recordedAt > to) continue;
        if (event->kind == EventKind::baseline || event->kind == EventKind::updated) continue;
        kept.push_back(event);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Event* a, const Event* b) {
        if (a->recordedAt != b->recordedAt) return a->recordedAt < b->recordedAt;
        return a->sequence < b->sequence;
    });
    // Sorted by moment, so each minute's events are adjacent.
    for (size_t begin = 0; begin < kept.size();) {
        const int64_t minute = minuteNumber(kept[begin]->recordedAt);
        size_t end = begin;
        while (end < kept.size() && minuteNumber(kept[end]->recordedAt) == minute) ++end;
        timeline.moments.push_back(changeMoment(minute, {kept.begin() + begin, kept.begin() + end}));
        begin = end;
    }

    std::stable_sort(timeline.moments.begin(), timeline.moments.end(), [](const Moment& a, const Moment& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.id < b.id;
    });
    std::set<std::string> items;
    for (const Event* event : kept) items.insert(event->item.id);
    timeline.changedItemCount = static_cast<int>(items.size());
    return timeline;
}

WorkPeriodTimeline timeline(const AmbrelPeriodPresentation& period) {
    const auto& snapshot = period.current();
    // The stored review belongs to this period only while its key is current.
    const std::string usageKey = period.usageKey();
    const WorkActivityReview* review =
        period.storedWorkReview() && period.storedWorkReviewKey() == usageKey ? &*period.storedWorkReview() : nullptr;
    const std::string& zone = period.data().timeZoneID;
    return WorkPeriodTimeline::make(snapshot.events, review, WorkHomeCalendar::date(period.start(), 4, zone),
                                    period.usageEnd(), zone);
}

std::optional<ActiveWorkHistory::Item> timelineContinuing(const AmbrelPeriodPresentation& period) {
    const auto& snapshot = period.current();
    if (!snapshot.states) return std::nullopt;
    static const std::set<std::string> continuing{"progressing", "at_risk", "to_resume", "paused"};
    const ActiveWorkHistory::Item* best = nullptr;
    for (const auto& [id, state] : *snapshot.states) {
        const ActiveWorkHistory::Item* item = state.item;
        if (item == nullptr || !continuing.contains(item->status)) continue;
        if (best == nullptr || item->sourceAt > best->sourceAt ||
            (item->sourceAt == best->sourceAt && item->id < best->id))
            best = item;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

std::optional<ActiveWorkHistory::Item> timelineWaiting(const AmbrelPeriodPresentation& period) {
    const auto& waiting = period.current().group(WorkPeriodMetric::waiting);
    if (waiting.empty() || waiting.front() == nullptr) return std::nullopt;
    return *waiting.front();
}

}  // namespace quenby::app
