#pragma once

// A date as stored records keep it: whole seconds. Every way of making one
// drops the fraction of a second, so a record holding it equals its copy read
// back from its ISO-8601 file form. It is a Timestamp in every other respect
// (comparisons, arithmetic, passing where a Timestamp is expected).

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

class StoredDate : public Timestamp {
public:
    constexpr StoredDate() = default;
    StoredDate(Timestamp t) : Timestamp(t.truncatedToSeconds()) {}  // NOLINT: implicit on purpose
};

namespace json {
template <>
struct Codec<StoredDate> {
    static StoredDate decode(const Json& j, std::string_view c) { return Codec<Timestamp>::decode(j, c); }
    static Json encode(StoredDate v) { return formatISO8601(v); }
};
}  // namespace json

}  // namespace quenby
