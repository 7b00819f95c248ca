#pragma once

// The input of the day and week review: the clock, the saved work history,
// the current items, a read problem and the start of the saved memories, with
// the history's events in order. One immutable value per load; the home
// controller builds a new one for each load and each minute tick. Pure.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/store/ActiveWorkHistory.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::app {

struct WorkPeriodData {
    // `timeZoneID`: the IANA zone every day key of this input is read in
    // (empty: the zone the program follows). `events` is derived: the
    // history's events by `recordedAt`, then `sequence`, the rest in stored order.
    WorkPeriodData(Timestamp now, std::optional<ActiveWorkHistory> history,
                   std::vector<ActiveWorkHistory::Item> currentItems, std::optional<std::string> issue,
                   std::optional<Timestamp> memoryStart, std::string timeZoneID);

    Timestamp now;
    std::optional<ActiveWorkHistory> history;
    std::vector<ActiveWorkHistory::Item> currentItems;
    std::optional<std::string> issue;
    std::vector<ActiveWorkHistory::Event> events;
    std::optional<Timestamp> memoryStart;
    std::string timeZoneID;
    // Demonstration data whose clock must not move.
    bool isExample = false;

    // The key of the logical day of `now`.
    std::string todayKey() const;
    // The earliest selectable day: 27 days before today, or earlier when the
    // history or the memories reach further back.
    std::string minDate() const;
};

// The one line an event row shows.
std::string eventText(const ActiveWorkHistory::Event& event);

}  // namespace quenby::app
