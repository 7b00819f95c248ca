#pragma once

// Names one work activity of one memory; used as a set element and map key.
// Plain value; thread-safe.

#include <compare>
#include <functional>
#include <string>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct WorkActivityReference {
    Uuid memoryID;
    std::string activityID;  // a MemoryWorkActivity id

    WorkActivityReference() = default;
    WorkActivityReference(Uuid memoryID, std::string activityID)
        : memoryID(memoryID), activityID(std::move(activityID)) {}

    friend bool operator==(const WorkActivityReference&, const WorkActivityReference&) = default;
    friend auto operator<=>(const WorkActivityReference&, const WorkActivityReference&) = default;
};

// Keys "memoryID" and "activityID", both required. Throws DecodingError.
void to_json(Json& j, const WorkActivityReference& v);
void from_json(const Json& j, WorkActivityReference& v);

}  // namespace quenby

template <>
struct std::hash<quenby::WorkActivityReference> {
    size_t operator()(const quenby::WorkActivityReference& r) const noexcept {
        return std::hash<quenby::Uuid>{}(r.memoryID) * 31u ^ std::hash<std::string>{}(r.activityID);
    }
};
