#include <gtest/gtest.h>

#include "QuenbyCore/foundation/LocalTimeZone.h"
#include "support/TempDir.h"

using namespace quenby;
using quenby::testing::ScopedEnv;

// $TZ in each form the C library takes; what names no zone falls through to
// the system's own setting.
TEST(LocalTimeZone, SystemIdentifierReadsEachFormOfTZ) {
    const std::string fallback = [] {
        const ScopedEnv unset("TZ", "");
        return LocalTimeZone::systemIdentifier();
    }();
    const struct {
        std::string tz;
        std::string zone;
    } cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {":Asia/Tokyo", "Asia/Tokyo"},
        {":/usr/share/zoneinfo/America/New_York", "America/New_York"},
        {"/usr/share/zoneinfo/posix/Asia/Shanghai", "Asia/Shanghai"},
        {":/usr/share/zoneinfo/right/Europe/Paris", "Europe/Paris"},
        {"Nowhere/Land", fallback},
        {"GMT+3", fallback},  // a custom offset, no zone of the database
        {"/etc/not-a-zone", fallback},
    };
    for (const auto& c : cases) {
        const ScopedEnv tz("TZ", c.tz);
        EXPECT_EQ(LocalTimeZone::systemIdentifier(), c.zone) << c.tz;
    }
}

TEST(LocalTimeZone, FollowsKnownZonesOnlyAndNamesThemCanonically) {
    const std::string before = LocalTimeZone::current();
    EXPECT_FALSE(LocalTimeZone::follow(""));
    EXPECT_FALSE(LocalTimeZone::follow("Nowhere/Land"));
    EXPECT_EQ(LocalTimeZone::current(), before) << "an unknown zone changes nothing";
    EXPECT_TRUE(LocalTimeZone::follow("Europe/Berlin"));
    EXPECT_EQ(LocalTimeZone::current(), "Europe/Berlin");
    LocalTimeZone::follow(before);

    EXPECT_EQ(LocalTimeZone::canonical("PRC"), "Asia/Shanghai");
    EXPECT_EQ(LocalTimeZone::canonical("Asia/Chungking"), "Asia/Shanghai");
    EXPECT_EQ(LocalTimeZone::canonical("Asia/Shanghai"), "Asia/Shanghai");
    EXPECT_EQ(LocalTimeZone::canonical("Nowhere/Land"), "Nowhere/Land");
    EXPECT_EQ(LocalTimeZone::canonical(""), "");
}
