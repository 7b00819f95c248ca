#pragma once

// Reading members of the suite's JSON replies, shared by the client's
// requests and its calendar and task reading. Internal to the connector.

#include <stop_token>
#include <string>

#include "QuenbyCore/foundation/HttpClient.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby::tidewell {

// The member `name` of `object`, or a JSON null when it is missing.
inline const Json& member(const Json& object, const char* name) {
    static const Json none;
    if (!object.is_object()) return none;
    const auto found = object.find(name);
    return found == object.end() ? none : *found;
}

// The member when it is a string, else null.
inline const std::string* stringMember(const Json& object, const char* name) {
    const Json& value = member(object, name);
    return value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
}

// A stopped caller ends before anything is sent, as a stop during a transfer does.
inline void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw HttpTransportError(HttpTransportError::Kind::cancelled, "the request was cancelled");
    }
}

}  // namespace quenby::tidewell
