#pragma once

// The cloud service's times arrive as internet date-time text; records keep
// the text and read it only where a rule needs the instant.

#include <optional>
#include <string_view>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

// Reads "YYYY-MM-DDTHH:MM:SS", an optional fraction of a second (one or more
// digits after "."; kept to the microsecond, further digits dropped), then "Z"
// or a "+HH:MM"/"-HH:MM" offset. Anything else, including out-of-range fields,
// gives nullopt.
std::optional<Timestamp> parseInternetDateTime(std::string_view text);

}  // namespace quenby
