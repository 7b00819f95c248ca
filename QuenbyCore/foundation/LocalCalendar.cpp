#include "QuenbyCore/foundation/LocalCalendar.h"

#include "QuenbyCore/foundation/LocalTimeZone.h"

#include <unicode/ucal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace quenby {
namespace {

struct CalendarCloser {
    void operator()(UCalendar* c) const { ucal_close(c); }
};
using CalendarHandle = std::unique_ptr<UCalendar, CalendarCloser>;

// Opening a calendar looks its zone up by name and builds a locale, many times
// the cost of a reading; the home page's clock asks for "today" dozens of times
// a minute. Each thread keeps the calendars it opened, one per zone; the
// followed zone's is opened again once LocalTimeZone follows another zone.
struct KeptCalendar {
    std::u16string zone;
    std::string followed;  // the followed zone's name when `zone` is empty
    CalendarHandle calendar;
};
constexpr std::size_t kKeptCalendars = 8;

// A Gregorian calendar of `timeZoneID` set to `at`, kept by this thread; null
// when ICU fails.
UCalendar* openAt(Timestamp at, const std::string& timeZoneID) {
    thread_local std::vector<KeptCalendar> kept;
    const std::u16string zone(timeZoneID.begin(), timeZoneID.end());
    const std::string followed = zone.empty() ? LocalTimeZone::current() : std::string();
    auto entry = std::find_if(kept.begin(), kept.end(), [&](const KeptCalendar& k) { return k.zone == zone; });
    if (entry == kept.end() || entry->followed != followed) {
        UErrorCode status = U_ZERO_ERROR;
        CalendarHandle calendar(ucal_open(zone.empty() ? nullptr : reinterpret_cast<const UChar*>(zone.c_str()),
                                          static_cast<int32_t>(zone.size()), "en_US@calendar=gregorian",
                                          UCAL_GREGORIAN, &status));
        if (U_FAILURE(status) || !calendar) return nullptr;
        if (entry == kept.end()) {
            if (kept.size() >= kKeptCalendars) kept.erase(kept.begin());
            entry = kept.insert(kept.end(), KeptCalendar{zone, {}, nullptr});
        }
        entry->followed = followed;
        entry->calendar = std::move(calendar);
    }
    // Setting the time clears every field a previous call set or added to.
    UErrorCode status = U_ZERO_ERROR;
    ucal_setMillis(entry->calendar.get(),
                   static_cast<UDate>(std::floor(static_cast<double>(at.microseconds()) / 1000.0)), &status);
    if (U_FAILURE(status)) return nullptr;
    return entry->calendar.get();
}

// One field of the calendar at `at`; none when ICU fails.
std::optional<int> field(Timestamp at, const std::string& timeZoneID, UCalendarDateFields which) {
    UCalendar* const calendar = openAt(at, timeZoneID);
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t value = ucal_get(calendar, which, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return value;
}

// A question to the calendar, exactly as asked: what it asks, its instant or
// numbers, and its zone (the followed zone's name standing in for the empty one).
struct Question {
    enum class Kind { day, hour, startOfDay, moment, addingDays } kind;
    int64_t at = 0;
    int a = 0, b = 0, c = 0, d = 0;
    std::string zone;
    std::string followed;

    Question(Kind kind, int64_t at, const std::string& timeZoneID, int a = 0, int b = 0, int c = 0, int d = 0)
        : kind(kind), at(at), a(a), b(b), c(c), d(d), zone(timeZoneID),
          followed(timeZoneID.empty() ? LocalTimeZone::current() : std::string()) {}
    bool operator==(const Question&) const = default;
};

// This thread's latest answers by their question. The home page's minute
// refresh asks about the same few days each time, and one reading of an ICU
// calendar costs microseconds and runs through much of the library; the
// capture thread's questions, all different, cost a short scan each.
constexpr std::size_t kRememberedAnswers = 48;

template <class Answer, class Compute>
Answer remembered(Question question, const Compute& compute) {
    struct Entry {
        Question question;
        Answer answer;
    };
    thread_local std::vector<Entry> entries;
    thread_local std::size_t oldest = 0;
    for (const Entry& entry : entries)
        if (entry.question == question) return entry.answer;
    Answer answer = compute();
    if (entries.size() < kRememberedAnswers) {
        entries.push_back(Entry{std::move(question), answer});
    } else {
        entries[oldest] = Entry{std::move(question), answer};
        oldest = (oldest + 1) % kRememberedAnswers;
    }
    return answer;
}

std::optional<CalendarDay> readDay(Timestamp at, const std::string& timeZoneID) {
    UCalendar* const calendar = openAt(at, timeZoneID);
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    CalendarDay d;
    d.year = ucal_get(calendar, UCAL_EXTENDED_YEAR, &status);
    d.month = ucal_get(calendar, UCAL_MONTH, &status) + 1;
    d.day = ucal_get(calendar, UCAL_DATE, &status);
    d.weekday = ucal_get(calendar, UCAL_DAY_OF_WEEK, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return d;
}

std::optional<Timestamp> readStartOfDay(Timestamp at, const std::string& timeZoneID, int daysBefore) {
    UCalendar* const calendar = openAt(at, timeZoneID);
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // By the wall clock, not by elapsed hours: days of 23 or 25 hours keep
    // their midnights.
    if (daysBefore != 0) ucal_add(calendar, UCAL_DATE, -daysBefore, &status);
    ucal_set(calendar, UCAL_HOUR_OF_DAY, 0);
    ucal_set(calendar, UCAL_MINUTE, 0);
    ucal_set(calendar, UCAL_SECOND, 0);
    ucal_set(calendar, UCAL_MILLISECOND, 0);
    const UDate start = ucal_getMillis(calendar, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return Timestamp::fromMicroseconds(static_cast<int64_t>(start) * 1000);
}

std::optional<Timestamp> readMoment(int year, int month, int day, int hour, const std::string& timeZoneID) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23) return std::nullopt;
    UCalendar* const calendar = openAt(Timestamp(), timeZoneID);
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    ucal_clear(calendar);
    ucal_set(calendar, UCAL_EXTENDED_YEAR, year);
    ucal_set(calendar, UCAL_MONTH, month - 1);
    ucal_set(calendar, UCAL_DATE, day);
    ucal_set(calendar, UCAL_HOUR_OF_DAY, hour);
    const UDate at = ucal_getMillis(calendar, &status);
    if (U_FAILURE(status)) return std::nullopt;
    // A lenient calendar rolls 30 February into March: such a day does not exist.
    ucal_setMillis(calendar, at, &status);
    if (U_FAILURE(status) || ucal_get(calendar, UCAL_DATE, &status) != day ||
        ucal_get(calendar, UCAL_MONTH, &status) != month - 1 || U_FAILURE(status))
        return std::nullopt;
    return Timestamp::fromMicroseconds(static_cast<int64_t>(at) * 1000);
}

std::optional<Timestamp> readAddingDays(Timestamp at, int days, const std::string& timeZoneID) {
    UCalendar* const calendar = openAt(at, timeZoneID);
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    ucal_add(calendar, UCAL_DATE, days, &status);
    const UDate moved = ucal_getMillis(calendar, &status);
    if (U_FAILURE(status)) return std::nullopt;
    // Whole milliseconds come back from ICU; the rest of `at` is kept.
    const int64_t fraction = at.microseconds() - static_cast<int64_t>(std::floor(static_cast<double>(at.microseconds()) / 1000.0)) * 1000;
    return Timestamp::fromMicroseconds(static_cast<int64_t>(moved) * 1000 + fraction);
}

}  // namespace

std::optional<CalendarDay> LocalCalendar::day(Timestamp at, const std::string& timeZoneID) {
    return remembered<std::optional<CalendarDay>>(Question(Question::Kind::day, at.microseconds(), timeZoneID),
                                                  [&] { return readDay(at, timeZoneID); });
}

std::optional<int> LocalCalendar::hour(Timestamp at, const std::string& timeZoneID) {
    return remembered<std::optional<int>>(Question(Question::Kind::hour, at.microseconds(), timeZoneID),
                                          [&] { return field(at, timeZoneID, UCAL_HOUR_OF_DAY); });
}

std::optional<int> LocalCalendar::minute(Timestamp at, const std::string& timeZoneID) {
    return field(at, timeZoneID, UCAL_MINUTE);
}

std::optional<Timestamp> LocalCalendar::startOfDay(Timestamp at, const std::string& timeZoneID, int daysBefore) {
    return remembered<std::optional<Timestamp>>(
        Question(Question::Kind::startOfDay, at.microseconds(), timeZoneID, daysBefore),
        [&] { return readStartOfDay(at, timeZoneID, daysBefore); });
}

std::optional<Timestamp> LocalCalendar::moment(int year, int month, int day, int hour, const std::string& timeZoneID) {
    return remembered<std::optional<Timestamp>>(Question(Question::Kind::moment, 0, timeZoneID, year, month, day, hour),
                                                [&] { return readMoment(year, month, day, hour, timeZoneID); });
}

std::optional<Timestamp> LocalCalendar::addingDays(Timestamp at, int days, const std::string& timeZoneID) {
    return remembered<std::optional<Timestamp>>(
        Question(Question::Kind::addingDays, at.microseconds(), timeZoneID, days),
        [&] { return readAddingDays(at, days, timeZoneID); });
}

}  // namespace quenby
