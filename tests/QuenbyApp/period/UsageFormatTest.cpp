// The duration and span texts, including values no recording produces.

#include <gtest/gtest.h>

#include <limits>

#include "QuenbyApp/period/AmbrelPeriodUsageData.h"

using namespace quenby::app;

namespace {

TEST(UsageFormatTest, DurationAndSpanTexts) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double seconds;
        const char* duration;
        const char* span;
    };
    const Case cases[] = {
        {0, "0 分钟", "0 分钟"},
        {-5, "0 分钟", "0 分钟"},
        {-inf, "0 分钟", "0 分钟"},
        {nan, "0 分钟", "0 分钟"},
        {inf, "0 分钟", "0 分钟"},
        {0.5, "不足 1 分钟", "不足 1 分钟"},
        {59, "不足 1 分钟", "不足 1 分钟"},
        {59.999, "不足 1 分钟", "不足 1 分钟"},
        {60, "1 分钟", "1 分钟"},
        {119, "1 分钟", "1 分钟"},  // never rounded up
        {2700, "45 分钟", "45 分钟"},
        {3599, "59 分钟", "59 分钟"},
        {3600, "1 小时", "1 小时"},
        {3660, "1 小时 1 分钟", "1 小时 1 分钟"},
        {7500, "2 小时 5 分钟", "2 小时 5 分钟"},
        {86399, "23 小时 59 分钟", "23 小时 59 分钟"},
        {86400, "24 小时", "1 天"},
        {89999, "24 小时 59 分钟", "1 天"},
        {90000, "25 小时", "1 天 1 小时"},
        {200000, "55 小时 33 分钟", "2 天 7 小时"},
        // Far beyond any recording: counts saturate instead of overflowing.
        {1e300, "153333333333333333 小时 20 分钟", "9200000000000000000 天 17 小时"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(WorkUsageFormat::duration(c.seconds), c.duration);
        EXPECT_EQ(WorkUsageFormat::span(c.seconds), c.span);
    }
}

}  // namespace
