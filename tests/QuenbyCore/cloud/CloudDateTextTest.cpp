#include <gtest/gtest.h>

#include "QuenbyCore/cloud/CloudDateText.h"

namespace quenby {
namespace {

// 2026-03-01T00:00:00Z
constexpr int64_t kMarchFirst = 1'772'323'200;

TEST(CloudDateTextTest, ReadsWithOrWithoutFractionAndAnyZone) {
    const struct {
        const char* text;
        int64_t micros;  // since kMarchFirst
    } table[] = {
        {"2026-03-01T00:00:00Z", 0},
        {"2026-03-01T08:00:00.250+08:00", 250'000},
        {"2026-02-28T19:30:00-04:30", 0},
        {"2026-03-01T00:00:00.5Z", 500'000},
        {"2026-03-01T00:00:00.000001Z", 1},
        // Beyond the microsecond the digits are dropped, not rounded.
        {"2026-03-01T00:00:00.1234569Z", 123'456},
        {"2026-03-01T00:00:00.000Z", 0},
        {"2026-03-01T00:00:01Z", 1'000'000},
    };
    // The last instant the stored text can hold, with its fraction.
    EXPECT_EQ(parseInternetDateTime("9999-12-31T23:59:59.999999Z"),
              Timestamp::fromMicroseconds(253'402'300'799'999'999));
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        auto t = parseInternetDateTime(row.text);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->microseconds(), kMarchFirst * 1'000'000 + row.micros);
    }
}

TEST(CloudDateTextTest, RefusesOtherForms) {
    const char* table[] = {
        "2026/03/01",
        "2026-03-01",
        "2026-03-01T00:00:00",     // no zone
        "2026-03-01 00:00:00Z",    // space for "T"
        "2026-03-01T00:00:00.Z",   // a point without digits
        "2026-03-01T00:00:00,5Z",  // comma fraction
        "2026-03-01T00:00:00.5",   // fraction without zone
        "2026-03-01T00:00:00.5x+08:00",
        "2026-02-30T00:00:00Z",  // no such day
        "2026-03-01T24:00:00Z",
        "2026-03-01T00:00:00+0800",
        "2026-03-01T00:00:00.25+08:00 ",
        "",
        // Instants no stored date can hold.
        "0000-01-01T08:00:02.5+08:03",
        "0001-01-01T07:59:59.999999+08:00",
        "9999-12-31T23:59:59.5-00:01",
    };
    for (const char* text : table) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseInternetDateTime(text).has_value());
    }
}

}  // namespace
}  // namespace quenby
