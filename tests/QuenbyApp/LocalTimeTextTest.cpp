// Times read in Chinese whatever locale the process runs under.

#include <unicode/locid.h>

#include <gtest/gtest.h>

#include "QuenbyApp/window/LocalTimeText.h"

using namespace quenby;
using namespace quenby::app;

namespace {

// Restores ICU's default locale after a test changed it.
class DefaultLocale {
public:
    explicit DefaultLocale(const char* id) : saved_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(id), status);
    }
    ~DefaultLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved_, status);
    }

private:
    icu::Locale saved_;
};

TEST(LocalTimeTextTest, TimesAreChineseUnderAnEnglishOrPosixLocale) {
    // 2026-12-15 13:40:05 UTC is 21:40 in Shanghai.
    const Timestamp at = Timestamp::fromWholeUnixSeconds(1797342005);
    for (const char* process : {"en_US", "en_US_POSIX", "de_DE"}) {
        SCOPED_TRACE(process);
        DefaultLocale locale(process);
        const LocalTimeText text("Asia/Shanghai", "");
        EXPECT_EQ(text.shortTime(at), "21:40");
        EXPECT_EQ(text.dateAndTime(at), "2026年12月15日 21:40:05");
        EXPECT_EQ(text.dayTitle(at, at.addingSeconds(3 * 86400)), "12月15日星期二");
        EXPECT_EQ(text.monthDayTime(at), "12月15日 21:40");
    }
}

// The month, day, hour and minute follow the locale's order and clock.
TEST(LocalTimeTextTest, MonthDayAndTimeInAnotherLocale) {
    const Timestamp at = Timestamp::fromWholeUnixSeconds(1797342005);
    EXPECT_EQ(LocalTimeText("Europe/Berlin", "de_DE").monthDayTime(at), "15. Dez., 14:40");
    const std::string english = LocalTimeText("Europe/Berlin", "en_US").monthDayTime(at);
    EXPECT_NE(english.find("Dec 15"), std::string::npos) << english;
    EXPECT_NE(english.find("2:40"), std::string::npos) << english;
    EXPECT_NE(english.find("PM"), std::string::npos) << english;
}

}  // namespace
