#include "QuenbyApp/window/LocalTimeText.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace quenby::app {

namespace {

UDate icuDate(Timestamp t) { return static_cast<UDate>(t.microseconds()) / 1000.0; }

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The locale's best pattern for the fields of `skeleton`.
std::unique_ptr<icu::DateFormat> skeletonFormat(const icu::Locale& locale, const char* skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator) return nullptr;
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status)) return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return nullptr;
    return format;
}

// `t` through `format`; the ISO-8601 text when ICU gave no formatter.
std::string formatted(const icu::DateFormat* format, Timestamp t) {
    if (!format) return formatISO8601(t);
    icu::UnicodeString out;
    format->format(icuDate(t), out);
    return utf8(out);
}

}  // namespace

LocalTimeText::LocalTimeText() : LocalTimeText(std::string(), std::string()) {}

LocalTimeText::LocalTimeText(const std::string& timeZoneID, const std::string& localeID) {
    const icu::Locale locale(localeID.empty() ? kInterfaceLocale : localeID.c_str());
    icu::TimeZone* zone = timeZoneID.empty() ? icu::TimeZone::createDefault()
                                             : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID));
    UErrorCode status = U_ZERO_ERROR;
    calendar_.reset(icu::Calendar::createInstance(zone->clone(), locale, status));
    if (U_FAILURE(status)) calendar_.reset();
    time_.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    if (time_) time_->setTimeZone(*zone);
    day_ = skeletonFormat(locale, "MMMMdEEEE");
    monthDayTime_ = skeletonFormat(locale, "MMMdjm");
    if (monthDayTime_) monthDayTime_->setTimeZone(*zone);
    dateTime_.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kMedium, locale));
    if (dateTime_) dateTime_->setTimeZone(*zone);
    dateShortTime_.reset(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    if (dateShortTime_) dateShortTime_->setTimeZone(*zone);
    if (day_) day_->setTimeZone(*zone);
    date_.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    if (date_) date_->setTimeZone(*zone);
    delete zone;
}

LocalTimeText::~LocalTimeText() = default;

std::string LocalTimeText::shortTime(Timestamp t) const { return formatted(time_.get(), t); }

std::string LocalTimeText::dateAndTime(Timestamp t) const { return formatted(dateTime_.get(), t); }

std::string LocalTimeText::dateAndShortTime(Timestamp t) const { return formatted(dateShortTime_.get(), t); }

std::string LocalTimeText::abbreviatedDate(Timestamp t) const { return formatted(date_.get(), t); }

std::string LocalTimeText::monthDayTime(Timestamp t) const { return formatted(monthDayTime_.get(), t); }

Timestamp LocalTimeText::startOfDay(Timestamp t) const {
    if (!calendar_) return t;
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(icuDate(t), status);
    calendar_->set(UCAL_HOUR_OF_DAY, 0);
    calendar_->set(UCAL_MINUTE, 0);
    calendar_->set(UCAL_SECOND, 0);
    calendar_->set(UCAL_MILLISECOND, 0);
    const UDate start = calendar_->getTime(status);
    if (U_FAILURE(status)) return t;
    return Timestamp::fromMicroseconds(static_cast<int64_t>(start) * 1000);
}

std::string LocalTimeText::dayTitle(Timestamp dayStart, Timestamp now) const {
    const Timestamp today = startOfDay(now);
    if (startOfDay(dayStart) == today) return "今天";
    // Yesterday's start: the start of the day of one hour before today's start.
    if (startOfDay(dayStart) == startOfDay(today.addingSeconds(-3600))) return "昨天";
    if (!day_) return formatISO8601(dayStart);
    icu::UnicodeString out;
    day_->format(icuDate(dayStart), out);
    return utf8(out);
}

}  // namespace quenby::app
