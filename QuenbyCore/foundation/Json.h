#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

using Json = nlohmann::json;

// Failure to decode a record: a missing required key, a value of the wrong
// type, an unknown enumeration raw value, a date that is not whole-second ISO-8601.
// `path` names the failing value from the decoded root ("workItems[2].status",
// map entries as `["key"]`); it is empty when the root itself failed.
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const std::string& reason) : DecodingError(std::string(), reason) {}
    DecodingError(std::string path, std::string reason);

    const std::string& path() const noexcept { return path_; }
    const std::string& reason() const noexcept { return reason_; }
    // The same failure seen from the enclosing value; `segment` is a member
    // name, "[index]" or `["map key"]`.
    DecodingError within(std::string_view segment) const;

private:
    std::string path_;
    std::string reason_;
};

// Failure to encode: a non-finite number.
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The byte form of the shared encoding. Keys are always written in ascending
// byte order (nlohmann::json keeps objects sorted). Numbers: integers as
// integers; a double with an integral value below 2^53 without a fraction
// ("1", not "1.0"), others in their shortest round-trip form; a non-finite
// double throws EncodingError. Non-ASCII text is written as UTF-8, control
// characters escaped.
struct JsonFormat {
    bool pretty = false;        // two-space indent, "key" : value
    bool escapeSlashes = false;  // "/" as "\/" (the platform serialiser's default)
};

std::string writeJSON(const Json& value, JsonFormat format = {});

// The shared encoding: compact, sorted keys, slashes as they are. Event lines,
// prompts and fingerprints use it; store files use the pretty form.
inline std::string encodeCompact(const Json& value) { return writeJSON(value, {}); }
inline std::string encodePretty(const Json& value) { return writeJSON(value, {.pretty = true}); }

// The pretty form of an array built one element at a time, byte for byte what
// encodePretty gives for the whole array, so that a writer can copy the text
// of elements from an array it wrote before instead of encoding them again.
class PrettyJsonArray {
public:
    // An element's text as it stands in a pretty array. Throws EncodingError.
    static std::string elementText(const Json& element);
    // Appends the text of one element (elementText's, or a copy of it);
    // returns where it starts in the array's text.
    size_t append(std::string_view elementText);
    // The array's text; the builder is left empty.
    std::string take();

private:
    std::string text_ = "[";
    bool empty_ = true;
};

// The deepest nesting of arrays and objects accepted in JSON text: far above
// anything the program writes, and far below what copying, comparing or
// writing a value (all recursive) can take on any thread's stack.
inline constexpr size_t kMaxJSONDepth = 512;

// The one parse of JSON text from files, child programs and the network.
// Throws DecodingError on malformed JSON, which includes nesting deeper than
// kMaxJSONDepth. Thread-safe.
Json parseJSON(std::string_view text);
// The same parse without exceptions: nullopt where parseJSON throws.
std::optional<Json> parseJSONIfWellFormed(std::string_view text);

// ---- Coding helpers used by every record's to_json/from_json ----
namespace json {

// Types coded by these helpers: bool, integers, double, std::string,
// Timestamp (ISO-8601 text), Uuid (upper-case text), Json, std::vector<T>,
// std::map<std::string, T> (an object) and any type with ADL to_json/from_json.
// `context` is the path of the decoded value; a failure inside a member,
// element or entry carries the path down to it.
template <class T>
struct Codec;

template <class T>
T decodeValue(const Json& j, std::string_view context);
template <class T>
Json encodeValue(const T& v);

// The value under `key`; missing or null throws DecodingError.
template <class T>
T require(const Json& object, std::string_view key);
// Missing or null gives nullopt; present with the wrong type throws.
template <class T>
std::optional<T> optional(const Json& object, std::string_view key);

template <class T>
void put(Json& object, std::string_view key, const T& value) {
    object[std::string(key)] = encodeValue(value);
}
// Absent optionals are omitted, never written as null.
template <class T>
void putOptional(Json& object, std::string_view key, const std::optional<T>& value) {
    if (value) object[std::string(key)] = encodeValue(*value);
}

// Throws DecodingError unless `j` is an object.
const Json& requireObject(const Json& j, std::string_view context);

// ---- implementation ----
[[noreturn]] void fail(std::string_view context, std::string_view what);
// `e` seen from the value at `context` (unchanged when the context is empty).
DecodingError nested(const DecodingError& e, std::string_view context);

template <>
struct Codec<bool> {
    static bool decode(const Json& j, std::string_view c) {
        if (!j.is_boolean()) fail(c, "expected a boolean");
        return j.get<bool>();
    }
    static Json encode(bool v) { return v; }
};

template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Codec<T> {
    static T decode(const Json& j, std::string_view c) {
        if (j.is_number_integer() || j.is_number_unsigned()) {
            if (j.is_number_unsigned()) {
                auto u = j.get<uint64_t>();
                if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) fail(c, "integer out of range");
                return static_cast<T>(u);
            }
            auto v = j.get<int64_t>();
            if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
                fail(c, "integer out of range");
            return static_cast<T>(v);
        }
        if (j.is_number_float()) {
            double d = j.get<double>();
            if (std::isfinite(d) && std::trunc(d) == d && d >= static_cast<double>(std::numeric_limits<T>::min()) &&
                d <= static_cast<double>(std::numeric_limits<T>::max()))
                return static_cast<T>(d);
        }
        fail(c, "expected an integer");
    }
    static Json encode(T v) { return v; }
};

template <>
struct Codec<double> {
    static double decode(const Json& j, std::string_view c) {
        if (!j.is_number()) fail(c, "expected a number");
        return j.get<double>();
    }
    static Json encode(double v) { return v; }
};

template <>
struct Codec<std::string> {
    static std::string decode(const Json& j, std::string_view c) {
        if (!j.is_string()) fail(c, "expected a string");
        return j.get<std::string>();
    }
    static Json encode(const std::string& v) { return v; }
};

template <>
struct Codec<Timestamp> {
    static Timestamp decode(const Json& j, std::string_view c);
    static Json encode(Timestamp v) { return formatISO8601(v); }
};

template <>
struct Codec<Uuid> {
    static Uuid decode(const Json& j, std::string_view c);
    static Json encode(const Uuid& v) { return v.string(); }
};

template <>
struct Codec<Json> {
    static Json decode(const Json& j, std::string_view) { return j; }
    static Json encode(const Json& v) { return v; }
};

template <class T>
struct Codec<std::vector<T>> {
    static std::vector<T> decode(const Json& j, std::string_view c) {
        if (!j.is_array()) fail(c, "expected an array");
        std::vector<T> out;
        out.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            try {
                out.push_back(Codec<T>::decode(j[i], {}));
            } catch (const DecodingError& e) {
                throw nested(e.within("[" + std::to_string(i) + "]"), c);
            }
        }
        return out;
    }
    static Json encode(const std::vector<T>& v) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(Codec<T>::encode(e));
        return a;
    }
};

template <class T>
struct Codec<std::map<std::string, T>> {
    static std::map<std::string, T> decode(const Json& j, std::string_view c) {
        if (!j.is_object()) fail(c, "expected an object");
        std::map<std::string, T> out;
        for (auto it = j.begin(); it != j.end(); ++it) {
            try {
                out.emplace(it.key(), Codec<T>::decode(it.value(), {}));
            } catch (const DecodingError& e) {
                throw nested(e.within("[\"" + it.key() + "\"]"), c);
            }
        }
        return out;
    }
    static Json encode(const std::map<std::string, T>& v) {
        Json o = Json::object();
        for (const auto& [k, e] : v) o[k] = Codec<T>::encode(e);
        return o;
    }
};

// Records: ADL `void to_json(Json&, const T&)` and `void from_json(const Json&, T&)`.
// from_json throws DecodingError (nlohmann's own exceptions are translated).
template <class T>
struct Codec {
    static T decode(const Json& j, std::string_view c) {
        try {
            T v{};
            from_json(j, v);
            return v;
        } catch (const DecodingError& e) {
            throw nested(e, c);
        } catch (const std::exception& e) {
            fail(c, e.what());
        }
    }
    static Json encode(const T& v) {
        Json j;
        to_json(j, v);
        return j;
    }
};

template <class T>
T decodeValue(const Json& j, std::string_view context) {
    return Codec<T>::decode(j, context);
}
template <class T>
Json encodeValue(const T& v) {
    return Codec<T>::encode(v);
}

template <class T>
T require(const Json& object, std::string_view key) {
    requireObject(object, {});
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) fail(key, "missing required key");
    try {
        return Codec<T>::decode(*it, {});
    } catch (const DecodingError& e) {
        throw e.within(key);
    }
}

template <class T>
std::optional<T> optional(const Json& object, std::string_view key) {
    requireObject(object, {});
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    try {
        return Codec<T>::decode(*it, {});
    } catch (const DecodingError& e) {
        throw e.within(key);
    }
}

// The member under `key` as written (null included), or nullptr when missing:
// for members read leniently.
inline const Json* member(const Json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace json

// Decodes a whole record from text: parse + from_json. Throws DecodingError.
template <class T>
T decodeJSON(std::string_view text) {
    return json::decodeValue<T>(parseJSON(text), {});
}

// Encodes a record in the compact shared form. Throws EncodingError.
template <class T>
std::string encodeJSON(const T& value, JsonFormat format = {}) {
    return writeJSON(json::encodeValue(value), format);
}

// Declares an enumeration's raw values once: `QUENBY_JSON_ENUM(Kind, {{Kind::a, "a"}, ...})`
// gives rawValue(Kind), Kind##FromRaw(text) -> optional, and JSON coding that
// rejects unknown texts with DecodingError.
#define QUENBY_JSON_ENUM(Type, ...)                                                                         \
    inline const std::vector<std::pair<Type, const char*>>& Type##RawValues() {                           \
        static const std::vector<std::pair<Type, const char*>> table = __VA_ARGS__;                       \
        return table;                                                                                       \
    }                                                                                                       \
    inline const char* rawValue(Type v) {                                                                   \
        for (const auto& [k, s] : Type##RawValues())                                                        \
            if (k == v) return s;                                                                           \
        return "";                                                                                          \
    }                                                                                                       \
    inline std::optional<Type> Type##FromRaw(std::string_view text) {                                       \
        for (const auto& [k, s] : Type##RawValues())                                                        \
            if (text == s) return k;                                                                        \
        return std::nullopt;                                                                                \
    }                                                                                                       \
    inline void to_json(::quenby::Json& j, Type v) { j = rawValue(v); }                                     \
    inline void from_json(const ::quenby::Json& j, Type& v) {                                               \
        if (!j.is_string()) throw ::quenby::DecodingError(#Type ": expected a string");                     \
        auto parsed = Type##FromRaw(j.get_ref<const std::string&>());                                       \
        if (!parsed) throw ::quenby::DecodingError(#Type ": unknown value " + j.get<std::string>());        \
        v = *parsed;                                                                                        \
    }

}  // namespace quenby
