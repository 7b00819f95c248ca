#pragma once

// The two JSON forms of the cloud records, read and written by one helper so
// that every record names its fields once, by field name:
// - reply form (what the cloud service sends): each key is the field name in
//   snake case ("grantedUnits" under "granted_units");
// - local form (the settings file and the keychain session item): keys are the
//   field names.
// Both: a required field must be present, non-null and of its JSON type, an
// optional one may be missing or null (absent), unknown keys are ignored, and
// absent optionals are left out when written. UUIDs are written in upper case
// and read in either case. A Timestamp is a number of seconds since
// 2001-01-01T00:00:00Z with its fraction (replies keep their times as text).

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

enum class CloudJSONForm { reply, local };

// The key of `field` in `form`: "maxPromptUtf8Bytes" is "max_prompt_utf8_bytes"
// in the reply form.
std::string cloudJSONKey(std::string_view field, CloudJSONForm form);

// Reads the fields of one object. Failures throw DecodingError naming the key.
class CloudJSONReader {
public:
    // Throws DecodingError unless `object` is an object.
    CloudJSONReader(const Json& object, CloudJSONForm form);

    template <class T>
    T require(std::string_view field) const {
        const std::string key = cloudJSONKey(field, form_);
        if constexpr (std::is_same_v<T, Timestamp>) {
            return dateFromSeconds(json::require<double>(object_, key), key);
        } else {
            return json::require<T>(object_, key);
        }
    }

    template <class T>
    std::optional<T> optional(std::string_view field) const {
        const std::string key = cloudJSONKey(field, form_);
        if constexpr (std::is_same_v<T, Timestamp>) {
            auto seconds = json::optional<double>(object_, key);
            if (!seconds) return std::nullopt;
            return dateFromSeconds(*seconds, key);
        } else {
            return json::optional<T>(object_, key);
        }
    }

private:
    // Throws DecodingError for a number of seconds no Timestamp can hold.
    static Timestamp dateFromSeconds(double seconds, const std::string& key);

    const Json& object_;
    CloudJSONForm form_;
};

// Builds one object; absent optionals are left out.
class CloudJSONWriter {
public:
    explicit CloudJSONWriter(CloudJSONForm form) : form_(form) {}

    template <class T>
    void put(std::string_view field, const T& value) {
        const std::string key = cloudJSONKey(field, form_);
        if constexpr (std::is_same_v<T, Timestamp>) {
            json::put(object_, key, value.referenceSeconds());
        } else {
            json::put(object_, key, value);
        }
    }

    template <class T>
    void putOptional(std::string_view field, const std::optional<T>& value) {
        if (value) put(field, *value);
    }

    Json take() { return std::move(object_); }

private:
    CloudJSONForm form_;
    Json object_ = Json::object();
};

}  // namespace quenby
