#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenby {

// An instant, in microseconds since 1970-01-01T00:00:00Z. Durations between
// instants are plain doubles in seconds.
class Timestamp {
public:
    constexpr Timestamp() = default;

    static constexpr Timestamp fromMicroseconds(int64_t us) { return Timestamp(us); }
    static Timestamp fromUnixSeconds(double seconds);
    static constexpr Timestamp fromWholeUnixSeconds(int64_t seconds) { return Timestamp(seconds * 1'000'000); }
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
    double secondsSince(Timestamp other) const { return static_cast<double>(us_ - other.us_) / 1e6; }

    friend constexpr auto operator<=>(Timestamp, Timestamp) = default;

private:
    constexpr explicit Timestamp(int64_t us) : us_(us) {}
    int64_t us_ = 0;
};

inline constexpr int64_t kReferenceDateUnixSeconds = 978307200;  // 2001-01-01T00:00:00Z

// "2025-03-01T09:30:00Z": UTC, whole seconds (the fraction is dropped, not rounded).
std::string formatISO8601(Timestamp t);

// Strict reader of what formatISO8601 writes: "YYYY-MM-DDTHH:MM:SS" followed by
// "Z" or a "+HH:MM"/"-HH:MM" offset. A fraction of a second is rejected, as are
// out-of-range fields. Returns nullopt on any deviation.
std::optional<Timestamp> parseISO8601(std::string_view text);

// Days since 1970-01-01 of a UTC instant (floor).
int64_t unixDayNumber(Timestamp t);

}  // namespace quenby
