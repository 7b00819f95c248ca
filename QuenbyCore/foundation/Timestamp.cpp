#include "QuenbyCore/foundation/Timestamp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quenby {

namespace {

// Days since 1970-01-01 for a proleptic Gregorian date (Howard Hinnant's algorithm).
constexpr int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
    int64_t y;
    unsigned m, d;
};

constexpr Civil civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(int64_t y, unsigned m) {
    static constexpr unsigned table[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : table[m - 1];
}

bool readDigits(std::string_view s, size_t pos, size_t count, int& out) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

constexpr double kTwoTo63 = 9'223'372'036'854'775'808.0;

// A number of microseconds rounded to the nearest and saturated to the int64
// range (llround is unspecified outside it); NaN is 0.
int64_t saturatedMicroseconds(double us) {
    if (std::isnan(us)) return 0;
    if (us >= kTwoTo63) return std::numeric_limits<int64_t>::max();
    if (us <= -kTwoTo63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(std::llround(us));
}

int64_t saturatedSum(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace

Timestamp Timestamp::fromUnixSeconds(double seconds) {
    return Timestamp(saturatedMicroseconds(seconds * 1e6));
}

Timestamp Timestamp::fromReferenceSeconds(double seconds) {
    return fromUnixSeconds(seconds + static_cast<double>(kReferenceDateUnixSeconds));
}

double Timestamp::referenceSeconds() const { return unixSeconds() - static_cast<double>(kReferenceDateUnixSeconds); }

int64_t Timestamp::wholeUnixSeconds() const { return floorDiv(us_, 1'000'000); }

Timestamp Timestamp::addingSeconds(double seconds) const {
    const double delta = seconds * 1e6;
    if (std::isnan(delta)) return *this;
    if (std::fabs(delta) < kTwoTo63) return Timestamp(saturatedSum(us_, std::llround(delta)));
    // Past the int64 range the sum's precision no longer matters, only its side.
    return Timestamp(saturatedMicroseconds(static_cast<double>(us_) + delta));
}

double Timestamp::secondsSince(Timestamp other) const {
    int64_t difference = 0;
    if (!__builtin_sub_overflow(us_, other.us_, &difference)) return static_cast<double>(difference) / 1e6;
    return (static_cast<double>(us_) - static_cast<double>(other.us_)) / 1e6;
}

bool isISO8601Writable(Timestamp t) {
    const int64_t secs = t.wholeUnixSeconds();
    return secs >= kFirstISO8601UnixSeconds && secs <= kLastISO8601UnixSeconds;
}

std::string formatISO8601(Timestamp t) {
    const int64_t secs = std::clamp(t.wholeUnixSeconds(), kFirstISO8601UnixSeconds, kLastISO8601UnixSeconds);
    const int64_t days = floorDiv(secs, 86400);
    const int64_t rem = secs - days * 86400;
    const Civil c = civilFromDays(days);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(c.y), c.m, c.d,
                  static_cast<int>(rem / 3600), static_cast<int>(rem % 3600 / 60), static_cast<int>(rem % 60));
    return buf;
}

std::optional<Timestamp> parseISO8601(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SS then Z or ±HH:MM
    int y, mo, d, h, mi, se;
    if (s.size() < 20) return std::nullopt;
    if (!readDigits(s, 0, 4, y) || s[4] != '-' || !readDigits(s, 5, 2, mo) || s[7] != '-' ||
        !readDigits(s, 8, 2, d) || s[10] != 'T' || !readDigits(s, 11, 2, h) || s[13] != ':' ||
        !readDigits(s, 14, 2, mi) || s[16] != ':' || !readDigits(s, 17, 2, se))
        return std::nullopt;
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > static_cast<int>(daysInMonth(y, mo)) || h > 23 || mi > 59 || se > 59)
        return std::nullopt;
    int64_t offset = 0;
    std::string_view zone = s.substr(19);
    if (zone == "Z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int oh, om;
        if (!readDigits(zone, 1, 2, oh) || !readDigits(zone, 4, 2, om) || oh > 23 || om > 59) return std::nullopt;
        offset = (oh * 3600 + om * 60) * (zone[0] == '+' ? 1 : -1);
    } else {
        return std::nullopt;
    }
    const int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    const int64_t secs = days * 86400 + h * 3600 + mi * 60 + se - offset;
    if (secs < kFirstISO8601UnixSeconds || secs > kLastISO8601UnixSeconds) return std::nullopt;
    return Timestamp::fromWholeUnixSeconds(secs);
}

int64_t unixDayNumber(Timestamp t) { return floorDiv(t.wholeUnixSeconds(), 86400); }

}  // namespace quenby
