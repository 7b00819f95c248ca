#pragma once

// The aligned windows that memories summarise, shared by the event history and
// the memory subsystem. Plain values; thread-safe.

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

// How long a memory's window is: ten minutes or six hours.
enum class MemoryGranularity {
    tenMinutes,
    sixHours,
};

QUENBY_JSON_ENUM(MemoryGranularity, {{MemoryGranularity::tenMinutes, "10min"}, {MemoryGranularity::sixHours, "6h"}})

// The window length in seconds: 600 or 21,600.
constexpr double duration(MemoryGranularity granularity) {
    return granularity == MemoryGranularity::tenMinutes ? 600.0 : 21600.0;
}

// One window [startedAt, endedAt) of a granularity. Built without checks.
struct MemoryWindow {
    MemoryGranularity granularity = MemoryGranularity::tenMinutes;
    Timestamp startedAt;
    Timestamp endedAt;

    friend bool operator==(const MemoryWindow&, const MemoryWindow&) = default;
};

}  // namespace quenby
