#pragma once

// An agent's choice of work activities per memory (memory identifier text to
// activity identifiers). Only decoded, never written. Plain value; thread-safe.

#include <map>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Json.h"

namespace quenby {

struct WorkActivitySelection {
    std::map<std::string, std::vector<std::string>> values;

    friend bool operator==(const WorkActivitySelection&, const WorkActivitySelection&) = default;
};

// An object of arrays of strings; any other shape reads as an empty map, never fails.
void from_json(const Json& j, WorkActivitySelection& v);

}  // namespace quenby
