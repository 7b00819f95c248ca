#pragma once

// Dates written for people, in the user's current locale and time zone.
// Thread-safe.

#include <string>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::localizedDateText {

// Abbreviated date and shortened time, e.g. "May 1, 2024, 9:20 AM" or "2024年5月1日 09:20".
std::string abbreviatedDateShortTime(Timestamp t);
// Numeric date and shortened time, e.g. "5/1/24, 9:20 AM" or "2024/5/1 09:20".
std::string numericDateShortTime(Timestamp t);

}  // namespace quenby::localizedDateText
