#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "QuenbyCore/foundation/Json.h"

namespace quenby {

// A record missing one required key, or carrying it null or with a value of
// the wrong type, fails to decode as a whole.
template <class Record>
void expectEachRequiredKeyStrict(const Json& valid, std::initializer_list<const char*> requiredKeys) {
    ASSERT_NO_THROW(json::decodeValue<Record>(valid, {}));
    for (const char* key : requiredKeys) {
        SCOPED_TRACE(key);
        Json missing = valid;
        missing.erase(key);
        EXPECT_THROW(json::decodeValue<Record>(missing, {}), DecodingError);
        Json null = valid;
        null[key] = nullptr;
        EXPECT_THROW(json::decodeValue<Record>(null, {}), DecodingError);
        Json wrongType = valid;
        wrongType[key] = Json{{"unexpected", 1}};
        EXPECT_THROW(json::decodeValue<Record>(wrongType, {}), DecodingError);
    }
}

}  // namespace quenby
