#pragma once

// Small builders of saved work histories for the period review's tests:
// wall-clock moments in a zone, items, events in any order and gaps, and the
// review's input from them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyApp/period/WorkPeriodData.h"

namespace quenby::app::periodtest {

using Kind = ActiveWorkHistory::Event::Kind;

inline const char* const kZones[] = {"Asia/Shanghai", "Europe/Berlin"};

// `hour`:`minute`:`second` on the wall clock of the day `key` in `zone`.
inline Timestamp local(const std::string& key, int hour, int minute, int second, const std::string& zone) {
    return WorkHomeCalendar::date(key, hour, zone).addingSeconds(minute * 60 + second);
}

// `minutes` after midnight of 7 March 2025 in `zone` (past 1,440: the next days).
inline Timestamp at(int minutes, const std::string& zone, int seconds = 0) {
    return WorkHomeCalendar::date("2025-03-07", 0, zone).addingSeconds(minutes * 60.0 + seconds);
}

constexpr int hm(int hour, int minute) { return hour * 60 + minute; }

inline ActiveWorkHistory::Event historyEvent(int64_t sequence, Timestamp recordedAt, Kind kind, std::string itemID,
                                             std::string status, std::string title = {}, std::string progress = {}) {
    ActiveWorkHistory::Event event;
    event.id = Uuid::random();
    event.sequence = sequence;
    event.recordedAt = recordedAt;
    event.kind = kind;
    event.item.id = std::move(itemID);
    event.item.status = std::move(status);
    event.item.title = std::move(title);
    event.item.progress = std::move(progress);
    return event;
}

inline ActiveWorkHistory::Item item(std::string id, std::string status = "progressing", std::string progress = "",
                                    std::string title = "") {
    ActiveWorkHistory::Item out;
    out.title = title.empty() ? id : std::move(title);
    out.id = std::move(id);
    out.stableKey = out.id;
    out.status = std::move(status);
    out.progress = std::move(progress);
    return out;
}

// A history in one zone; events are numbered in the order they are added.
class HistoryBuilder {
public:
    HistoryBuilder(std::string zone, Timestamp startedAt) : zone_(std::move(zone)) {
        history_.startedAt = startedAt;
        history_.lastRecordedAt = startedAt;
    }

    HistoryBuilder& event(Kind kind, ActiveWorkHistory::Item state, Timestamp at) {
        ActiveWorkHistory::Event e;
        e.id = Uuid::random();
        e.sequence = static_cast<int64_t>(history_.events.size());
        e.recordedAt = at;
        e.kind = kind;
        e.item = std::move(state);
        history_.events.push_back(std::move(e));
        return *this;
    }
    // An event of `kind` for item `id` with that status and progress, at a wall-clock time.
    HistoryBuilder& at(const std::string& key, int hour, int minute, Kind kind, const std::string& id,
                       std::string status = "progressing", std::string progress = "") {
        return event(kind, item(id, std::move(status), std::move(progress)), local(key, hour, minute, 0, zone_));
    }
    HistoryBuilder& gap(Timestamp start, Timestamp end) {
        history_.gaps.push_back({start, end});
        return *this;
    }

    const ActiveWorkHistory& history() const { return history_; }
    const std::string& zone() const { return zone_; }

    WorkPeriodData data(Timestamp now, std::vector<ActiveWorkHistory::Item> currentItems = {},
                        std::optional<std::string> issue = std::nullopt) const {
        return WorkPeriodData(now, history_, std::move(currentItems), std::move(issue), std::nullopt, zone_);
    }

private:
    std::string zone_;
    ActiveWorkHistory history_;
};

// An input without any saved history.
inline WorkPeriodData emptyData(Timestamp now, const std::string& zone) {
    return WorkPeriodData(now, std::nullopt, {}, std::nullopt, std::nullopt, zone);
}

}  // namespace quenby::app::periodtest
