#pragma once

// An in-memory secret store for tests: items by service and account, a
// failure status to inject per operation, and a count of reads. Not
// thread-safe; use from the test's thread.

#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "QuenbyCore/platform/SecretStore.h"

namespace quenby::testing {

class FakeSecretStore : public SecretStore {
public:
    SecretRead read(const std::string& service, const std::string& account) override {
        ++reads;
        if (readFailure) return {*readFailure, std::nullopt};
        if (answerWithoutData) return {secret_status::kSuccess, std::nullopt};
        const auto found = items.find({service, account});
        if (found == items.end()) return {secret_status::kItemNotFound, std::nullopt};
        return {secret_status::kSuccess, found->second};
    }

    int32_t write(const std::string& service, const std::string& account, const SecretBytes& data) override {
        ++writes;
        if (writeFailure) return *writeFailure;
        items[{service, account}] = data;
        return secret_status::kSuccess;
    }

    int32_t remove(const std::string& service, const std::string& account) override {
        if (removeFailure) return *removeFailure;
        items.erase({service, account});
        return secret_status::kSuccess;
    }

    std::map<std::pair<std::string, std::string>, SecretBytes> items;
    // When set, the operation answers this status and changes nothing.
    std::optional<int32_t> readFailure;
    std::optional<int32_t> writeFailure;
    std::optional<int32_t> removeFailure;
    // A read that succeeds without data.
    bool answerWithoutData = false;
    int reads = 0;
    int writes = 0;
};

// 32 random bytes, as a journal key is, with NULs at the start, inside and at
// the end: a store that keeps text would cut them short.
inline SecretBytes binaryKey() {
    std::mt19937 random(71);
    SecretBytes key(32);
    for (auto& b : key) b = static_cast<std::uint8_t>(random());
    key[0] = key[9] = key[31] = 0;
    return key;
}

}  // namespace quenby::testing
