#include "QuenbyCore/cloud/CloudJSON.h"

namespace quenby {

std::string cloudJSONKey(std::string_view field, CloudJSONForm form) {
    if (form == CloudJSONForm::local) return std::string(field);
    std::string key;
    key.reserve(field.size() + 4);
    for (char c : field) {
        if (c >= 'A' && c <= 'Z') {
            key.push_back('_');
            key.push_back(static_cast<char>(c - 'A' + 'a'));
        } else {
            key.push_back(c);
        }
    }
    return key;
}

CloudJSONReader::CloudJSONReader(const Json& object, CloudJSONForm form)
    : object_(json::requireObject(object, {})), form_(form) {}

Timestamp CloudJSONReader::dateFromSeconds(double seconds, const std::string& key) {
    // Well inside the microsecond range of a Timestamp (about 292,000 years).
    constexpr double kLimit = 9.0e12;
    if (!(seconds > -kLimit && seconds < kLimit)) throw DecodingError(key, "date out of range");
    return Timestamp::fromReferenceSeconds(seconds);
}

}  // namespace quenby
