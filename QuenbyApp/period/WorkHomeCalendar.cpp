#include "QuenbyApp/period/WorkHomeCalendar.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "QuenbyCore/foundation/LocalCalendar.h"
#include "QuenbyCore/recommendations/WorkdayCyclePolicy.h"

namespace quenby::app {
namespace {

// The decimal numbers between the dashes; what is not a number is dropped.
std::vector<int> numbers(const std::string& key) {
    std::vector<int> out;
    size_t begin = 0;
    while (begin <= key.size()) {
        size_t dash = key.find('-', begin);
        if (dash == std::string::npos) dash = key.size();
        if (dash > begin) {
            int value = 0;
            const char* first = key.data() + begin;
            const char* last = key.data() + dash;
            const auto [end, error] = std::from_chars(first, last, value);
            if (error == std::errc() && end == last) out.push_back(value);
        }
        begin = dash + 1;
    }
    return out;
}

std::optional<Timestamp> parsed(const std::string& key, int hour, const std::string& timeZoneID) {
    const std::vector<int> parts = numbers(key);
    if (parts.size() != 3) return std::nullopt;
    return LocalCalendar::moment(parts[0], parts[1], parts[2], hour, timeZoneID);
}

}  // namespace

Timestamp WorkHomeCalendar::distantPast() { return Timestamp::fromWholeUnixSeconds(-62135596800); }

std::string WorkHomeCalendar::key(Timestamp at, const std::string& timeZoneID) {
    const std::optional<CalendarDay> day = LocalCalendar::day(at, timeZoneID);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day ? day->year : 2000, day ? day->month : 1,
                  day ? day->day : 1);
    return text;
}

std::string WorkHomeCalendar::logicalDayKey(Timestamp at, const std::string& timeZoneID) {
    return key(WorkdayCyclePolicy::logicalDayStart(at, timeZoneID), timeZoneID);
}

Timestamp WorkHomeCalendar::date(const std::string& key, int hour, const std::string& timeZoneID) {
    return parsed(key, hour, timeZoneID).value_or(distantPast());
}

std::string WorkHomeCalendar::add(const std::string& key, int days, const std::string& timeZoneID) {
    const std::optional<Timestamp> noon = parsed(key, 12, timeZoneID);
    // The distant past is a moment, not a local day: its key is fixed, whatever the zone.
    if (!noon) return distantPastKey;
    return WorkHomeCalendar::key(LocalCalendar::addingDays(*noon, days, timeZoneID).value_or(*noon), timeZoneID);
}

int WorkHomeCalendar::weekday(const std::string& key, const std::string& timeZoneID) {
    const std::optional<Timestamp> noon = parsed(key, 12, timeZoneID);
    if (!noon) return 0;
    const std::optional<CalendarDay> day = LocalCalendar::day(*noon, timeZoneID);
    return day ? day->weekday : 0;
}

}  // namespace quenby::app
