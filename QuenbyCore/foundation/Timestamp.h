#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace quenby {

// An instant, in microseconds since 1970-01-01T00:00:00Z. Durations between
// instants are plain doubles in seconds. Making and moving instants saturates
// at the ends of the microsecond range, since the values often come from
// outside; a NaN number of seconds counts as 0.
class Timestamp {
public:
    constexpr Timestamp() = default;

    static constexpr Timestamp fromMicroseconds(int64_t us) { return Timestamp(us); }
    static Timestamp fromUnixSeconds(double seconds);
    static constexpr Timestamp fromWholeUnixSeconds(int64_t seconds) {
        constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 1'000'000;
        if (seconds > limit) return Timestamp(std::numeric_limits<int64_t>::max());
        if (seconds < -limit) return Timestamp(std::numeric_limits<int64_t>::min());
        return Timestamp(seconds * 1'000'000);
    }
    // Seconds since 2001-01-01T00:00:00Z, the reference-date form of some stored records.
    static Timestamp fromReferenceSeconds(double seconds);

    constexpr int64_t microseconds() const { return us_; }
    double unixSeconds() const { return static_cast<double>(us_) / 1e6; }
    double referenceSeconds() const;
    // Whole seconds, rounded towards minus infinity.
    int64_t wholeUnixSeconds() const;
    // The same instant without its fraction of a second (towards minus infinity),
    // which is what a stored record keeps.
    Timestamp truncatedToSeconds() const { return fromWholeUnixSeconds(wholeUnixSeconds()); }

    Timestamp addingSeconds(double seconds) const;
    // this - other, in seconds.
    double secondsSince(Timestamp other) const;

    friend constexpr auto operator<=>(Timestamp, Timestamp) = default;

private:
    constexpr explicit Timestamp(int64_t us) : us_(us) {}
    int64_t us_ = 0;
};

inline constexpr int64_t kReferenceDateUnixSeconds = 978307200;  // 2001-01-01T00:00:00Z

// The instants the ISO-8601 text can hold: 0001-01-01T00:00:00Z up to the
// end of 9999-12-31T23:59:59Z.
inline constexpr int64_t kFirstISO8601UnixSeconds = -62'135'596'800;
inline constexpr int64_t kLastISO8601UnixSeconds = 253'402'300'799;
bool isISO8601Writable(Timestamp t);

// "2025-03-01T09:30:00Z": UTC, whole seconds (the fraction is dropped, not
// rounded). An instant outside the writable range is written as its nearest
// end, so whatever is written reads back.
std::string formatISO8601(Timestamp t);

// Strict reader of what formatISO8601 writes: "YYYY-MM-DDTHH:MM:SS" followed by
// "Z" or a "+HH:MM"/"-HH:MM" offset. A fraction of a second is rejected, as are
// out-of-range fields, year 0 and instants the writer cannot write (outside
// the years 1 to 9999 in UTC). Returns nullopt on any deviation.
std::optional<Timestamp> parseISO8601(std::string_view text);

// Days since 1970-01-01 of a UTC instant (floor).
int64_t unixDayNumber(Timestamp t);

}  // namespace quenby
