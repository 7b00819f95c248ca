#include "QuenbyCore/cloud/CloudDateText.h"

#include <string>

namespace quenby {

std::optional<Timestamp> parseInternetDateTime(std::string_view text) {
    // The seconds end at index 19; a fraction sits between them and the zone.
    constexpr size_t kFractionAt = 19;
    if (text.size() <= kFractionAt || text[kFractionAt] != '.') return parseISO8601(text);

    size_t end = kFractionAt + 1;
    int64_t micros = 0;
    int digits = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        if (digits < 6) {
            micros = micros * 10 + (text[end] - '0');
            ++digits;
        }
        ++end;
    }
    if (end == kFractionAt + 1) return std::nullopt;
    for (; digits < 6; ++digits) micros *= 10;

    std::string whole(text.substr(0, kFractionAt));
    whole.append(text.substr(end));
    auto seconds = parseISO8601(whole);
    if (!seconds) return std::nullopt;
    return Timestamp::fromMicroseconds(seconds->microseconds() + micros);
}

}  // namespace quenby
