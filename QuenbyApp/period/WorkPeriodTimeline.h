#pragma once

// The period's timeline: the work memories of the period's activity review
// (consecutive memories of one item folded together) and its saved item
// changes (one moment per minute), in one chronological list, with the item
// to continue and the waiting item shown below it. Pure.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

namespace quenby::app {

struct WorkPeriodTimeline {
    enum class Kind { activity, changes, created, progress, completed, waiting, resumed, reopened, removed };

    struct Moment {
        std::string id;  // "memory/<activity id>" or "changes/<minute number>"
        Timestamp start;
        Timestamp end;
        Kind kind = Kind::activity;
        std::string title;
        std::string summary;
        std::vector<std::string> applications;
        int activityCount = 0;
        std::optional<std::string> rowID;
        std::vector<ActiveWorkHistory::Event> events;

        // "工作记忆", "3 段工作记忆", "事项变化", "记录完成", ...
        std::string label() const;
        // The activity's sheet, or the sheet of the minute's events.
        AmbrelPeriodPresentation::Sheet destination() const;
    };

    std::vector<Moment> moments;
    int activityCount = 0;
    int changedItemCount = 0;

    // The window is [from, to]; logical days are read in `timeZoneID`.
    static WorkPeriodTimeline make(const std::vector<const ActiveWorkHistory::Event*>& events,
                                   const WorkActivityReview* review, Timestamp from, Timestamp to,
                                   const std::string& timeZoneID);
};

// The shown period's timeline, item to continue and waiting item.
WorkPeriodTimeline timeline(const AmbrelPeriodPresentation& period);
std::optional<ActiveWorkHistory::Item> timelineContinuing(const AmbrelPeriodPresentation& period);
std::optional<ActiveWorkHistory::Item> timelineWaiting(const AmbrelPeriodPresentation& period);

}  // namespace quenby::app
