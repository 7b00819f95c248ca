#include "QuenbyApp/period/WorkPeriodData.h"

#include <algorithm>

#include "QuenbyApp/period/WorkHomeCalendar.h"

namespace quenby::app {

WorkPeriodData::WorkPeriodData(Timestamp now_, std::optional<ActiveWorkHistory> history_,
                               std::vector<ActiveWorkHistory::Item> currentItems_, std::optional<std::string> issue_,
                               std::optional<Timestamp> memoryStart_, std::string timeZoneID_)
    : now(now_),
      history(std::move(history_)),
      currentItems(std::move(currentItems_)),
      issue(std::move(issue_)),
      memoryStart(memoryStart_),
      timeZoneID(std::move(timeZoneID_)) {
    if (history) {
        events = history->events;
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
            if (a.recordedAt != b.recordedAt) return a.recordedAt < b.recordedAt;
            return a.sequence < b.sequence;
        });
    }
}

std::string WorkPeriodData::todayKey() const { return WorkHomeCalendar::logicalDayKey(now, timeZoneID); }

std::string WorkPeriodData::minDate() const {
    std::string earliest = WorkHomeCalendar::add(todayKey(), -27, timeZoneID);
    if (history) earliest = std::min(earliest, WorkHomeCalendar::logicalDayKey(history->startedAt, timeZoneID));
    if (memoryStart) earliest = std::min(earliest, WorkHomeCalendar::logicalDayKey(*memoryStart, timeZoneID));
    return earliest;
}

std::string eventText(const ActiveWorkHistory::Event& event) {
    using Kind = ActiveWorkHistory::Event::Kind;
    switch (event.kind) {
        case Kind::completed: return "事项已记录为完成。" + event.item.progress;
        case Kind::reopened: return "完成状态已撤销或重新打开。" + event.item.progress;
        case Kind::removed: return "事项已移出当前清单，不据此推断工作完成。";
        default: return event.item.progress;
    }
}

}  // namespace quenby::app
