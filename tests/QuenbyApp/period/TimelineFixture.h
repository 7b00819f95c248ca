#pragma once

// Saved history events and wall-clock moments for the timing and timeline tables.

#include <cstdint>
#include <string>

#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyCore/activework/store/ActiveWorkHistory.h"

namespace quenby::app::timeline_fixture {

inline const char* const kZones[] = {"Asia/Shanghai", "Europe/Berlin"};

// `minutes` after midnight of 7 March 2025 in `zone` (past 1,440: the next days).
inline Timestamp at(int minutes, const std::string& zone, int seconds = 0) {
    return WorkHomeCalendar::date("2025-03-07", 0, zone).addingSeconds(minutes * 60.0 + seconds);
}

constexpr int hm(int hour, int minute) { return hour * 60 + minute; }

inline ActiveWorkHistory::Event historyEvent(int64_t sequence, Timestamp recordedAt,
                                             ActiveWorkHistory::Event::Kind kind, std::string itemID,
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

}  // namespace quenby::app::timeline_fixture
