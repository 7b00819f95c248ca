#pragma once

// Times and calendar days as the user reads them: in the user's time zone, or
// a given one (tests), always in the Chinese locale, whatever LANG says: every
// text around them is Chinese. The one formatter of dates and times for the
// interface. Not thread-safe; one per thread.

#include <memory>
#include <string>

#include "QuenbyCore/foundation/Timestamp.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
class DateFormat;
U_NAMESPACE_END

namespace quenby::app {

class LocalTimeText {
public:
    static constexpr const char* kInterfaceLocale = "zh_CN";

    // The process's current time zone.
    LocalTimeText();
    // An IANA zone ("Asia/Shanghai"; empty: the process's) and a locale
    // (empty: the interface's Chinese one).
    LocalTimeText(const std::string& timeZoneID, const std::string& locale);
    ~LocalTimeText();
    LocalTimeText(const LocalTimeText&) = delete;
    LocalTimeText& operator=(const LocalTimeText&) = delete;

    // The time of day in the locale's short style ("14:10").
    std::string shortTime(Timestamp t) const;
    // The abbreviated date and the standard time ("2024年5月1日 18:05:30").
    std::string dateAndTime(Timestamp t) const;
    // The abbreviated date and the short time ("2024年5月1日 18:05").
    std::string dateAndShortTime(Timestamp t) const;
    // The abbreviated date alone ("2024年5月1日").
    std::string abbreviatedDate(Timestamp t) const;
    // The abbreviated month, the day, the hour (with the day period where the
    // locale reads 12 hours) and the minute, in the locale's order ("3月7日 09:30").
    std::string monthDayTime(Timestamp t) const;
    // Local midnight at the start of `t`'s calendar day.
    Timestamp startOfDay(Timestamp t) const;
    // "今天" or "昨天" by the calendar day of `now`, else the wide month, the day
    // and the wide weekday in the locale ("5月1日星期三").
    std::string dayTitle(Timestamp dayStart, Timestamp now) const;

private:
    std::unique_ptr<icu::Calendar> calendar_;
    std::unique_ptr<icu::DateFormat> time_;
    std::unique_ptr<icu::DateFormat> day_;
    std::unique_ptr<icu::DateFormat> dateTime_;
    std::unique_ptr<icu::DateFormat> dateShortTime_;
    std::unique_ptr<icu::DateFormat> date_;
    std::unique_ptr<icu::DateFormat> monthDayTime_;
};

}  // namespace quenby::app
