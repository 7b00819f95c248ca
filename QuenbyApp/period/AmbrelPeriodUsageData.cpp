#include "QuenbyApp/period/AmbrelPeriodUsageData.h"

#include <cmath>
#include <cstdint>

namespace quenby::app {
namespace {

// Whole units of a positive finite value, saturating: a count too large for
// an integer reads as the largest one instead of an undefined conversion.
int64_t wholeUnits(double value) {
    constexpr double limit = 9.2e18;
    return value >= limit ? static_cast<int64_t>(limit) : static_cast<int64_t>(value);
}

}  // namespace

std::string WorkUsageFormat::duration(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return "0 分钟";
    const int64_t minutes = wholeUnits(seconds / 60);
    if (minutes == 0) return "不足 1 分钟";
    if (minutes < 60) return std::to_string(minutes) + " 分钟";
    const int64_t hours = minutes / 60;
    const int64_t rest = minutes % 60;
    if (rest != 0) return std::to_string(hours) + " 小时 " + std::to_string(rest) + " 分钟";
    return std::to_string(hours) + " 小时";
}

std::string WorkUsageFormat::span(double seconds) {
    // Infinity is no span either.
    if (!(seconds >= 86400) || !std::isfinite(seconds)) return duration(seconds);
    const int64_t days = wholeUnits(seconds / 86400);
    const int64_t hours = wholeUnits(std::fmod(seconds, 86400) / 3600);
    std::string text = std::to_string(days) + " 天";
    if (hours >= 1) text += " " + std::to_string(hours) + " 小时";
    return text;
}

std::optional<WorkPeriodItemTiming> WorkPeriodItemTiming::make(const std::string&, const WorkPeriodData&,
                                                               Timestamp) {
    return std::nullopt;  // placeholder
}

std::string WorkPeriodItemTiming::waitingLabel() const { return {}; }

}  // namespace quenby::app
