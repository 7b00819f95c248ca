#pragma once

// The user's time zone as the program follows it while it runs. Local-day
// rules (the 04:00 workday, usage days, the holiday table) ask for "the
// current zone" by passing an empty identifier to ICU; ICU resolves that from
// its process default, which it reads once. `follow` replaces that default,
// so those rules move with the user after a change (travel, a new setting)
// without a restart. Thread-safe (ICU guards its default zone).

#include <string>

namespace quenby {

struct LocalTimeZone {
    // Posted (on any thread) once the program follows another zone, so that
    // what keeps local days moves at once rather than at its next tick.
    static constexpr const char* didChange = "Quenby.localTimeZoneDidChange";

    // The zone the system is set to now: $TZ when it names a zone, else the
    // target of /etc/localtime under a zoneinfo folder, else /etc/timezone.
    // Empty when none is found.
    static std::string systemIdentifier();

    // Makes `identifier` the zone of every later "current zone" lookup. An
    // empty or unknown identifier changes nothing; returns whether it took.
    static bool follow(const std::string& identifier);

    // The zone ICU currently treats as the user's.
    static std::string current();

    // ICU's canonical identifier of `identifier` (the alias "PRC" is
    // "Asia/Shanghai"); an identifier ICU does not know comes back unchanged.
    static std::string canonical(const std::string& identifier);
};

}  // namespace quenby
