#include "QuenbyCore/memory/store/LocalizedDateText.h"

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quenby::localizedDateText {
namespace {

std::string format(Timestamp t, icu::DateFormat::EStyle dateStyle) {
    // A formatter is not safe to share between threads; one per call is cheap
    // enough for titles and error messages.
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(dateStyle, icu::DateFormat::kShort, icu::Locale::getDefault()));
    if (!formatter) return formatISO8601(t);
    icu::UnicodeString out;
    formatter->format(static_cast<UDate>(t.microseconds()) / 1000.0, out);
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

}  // namespace

std::string abbreviatedDateShortTime(Timestamp t) { return format(t, icu::DateFormat::kMedium); }
std::string numericDateShortTime(Timestamp t) { return format(t, icu::DateFormat::kShort); }

}  // namespace quenby::localizedDateText
