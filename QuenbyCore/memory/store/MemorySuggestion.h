#pragma once

// The suggestion a memory may carry, taken from the agent's reply. Plain value;
// thread-safe.

#include <string>

#include "QuenbyCore/foundation/Json.h"

namespace quenby {

struct MemorySuggestion {
    std::string type;
    std::string name;
    std::string description;

    friend bool operator==(const MemorySuggestion&, const MemorySuggestion&) = default;
};

// Keys "type", "name", "description", all required strings. Throws DecodingError.
inline void to_json(Json& j, const MemorySuggestion& v) {
    j = Json::object();
    json::put(j, "type", v.type);
    json::put(j, "name", v.name);
    json::put(j, "description", v.description);
}

inline void from_json(const Json& j, MemorySuggestion& v) {
    json::requireObject(j, "MemorySuggestion");
    v.type = json::require<std::string>(j, "type");
    v.name = json::require<std::string>(j, "name");
    v.description = json::require<std::string>(j, "description");
}

}  // namespace quenby
