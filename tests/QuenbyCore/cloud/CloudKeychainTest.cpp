#include <gtest/gtest.h>


#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudKeychain.h"
#include "support/FakeSecretStore.h"

namespace quenby {
namespace {

using quenby::testing::FakeSecretStore;
namespace status = secret_status;

SecretBytes bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The keychain status a call threw, or nullopt when it threw nothing.
template <class F>
std::optional<int32_t> thrownStatus(F call) {
    try {
        call();
    } catch (const CloudServiceError& e) {
        EXPECT_EQ(e.errorCase(), CloudServiceError::Case::keychain);
        return e.keychainStatus();
    }
    return std::nullopt;
}

TEST(CloudKeychainTest, ReadingAMissingItemGivesNone) {
    FakeSecretStore store;
    store.items[{"other-service", "session-x"}] = bytes("elsewhere");
    CloudKeychain keychain("ambrel-cloud", store);
    EXPECT_EQ(keychain.read("session-x"), std::nullopt);
    EXPECT_EQ(store.reads, 1);
}

TEST(CloudKeychainTest, ReadRefusalsThrowTheirStatus) {
    // A success without data is a failure too, reported as status 0.
    const struct {
        std::optional<int32_t> injected;
        bool withoutData;
        int32_t expected;
    } cases[] = {
        {std::nullopt, true, status::kSuccess},
        {status::kLocked, false, status::kLocked},
        {status::kNoService, false, status::kNoService},
        {status::kFailed, false, status::kFailed},
    };
    for (const auto& c : cases) {
        FakeSecretStore store;
        store.items[{"ambrel-cloud", "request-encryption-key"}] = bytes("key");
        store.readFailure = c.injected;
        store.answerWithoutData = c.withoutData;
        CloudKeychain keychain("ambrel-cloud", store);
        EXPECT_EQ(thrownStatus([&] { (void)keychain.read("request-encryption-key"); }), c.expected);
        EXPECT_EQ(store.reads, 1) << "never retried";
    }
}

TEST(CloudKeychainTest, WritingTwiceKeepsOneItemWithTheSecondData) {
    FakeSecretStore store;
    CloudKeychain keychain("ambrel-cloud", store);
    keychain.write(bytes("first"), "session-a");
    keychain.write(bytes("second"), "session-a");
    ASSERT_EQ(store.items.size(), 1u);
    EXPECT_EQ(store.items.begin()->first, std::make_pair(std::string("ambrel-cloud"), std::string("session-a")));
    EXPECT_EQ(keychain.read("session-a"), bytes("second"));
}

TEST(CloudKeychainTest, WriteAndRemoveRefusalsThrowTheirStatus) {
    for (const int32_t refused : {status::kLocked, status::kNoService, status::kFailed}) {
        FakeSecretStore store;
        store.items[{"ambrel-cloud", "session-a"}] = bytes("kept");
        CloudKeychain keychain("ambrel-cloud", store);
        store.writeFailure = refused;
        EXPECT_EQ(thrownStatus([&] { keychain.write(bytes("new"), "session-a"); }), refused);
        store.removeFailure = refused;
        EXPECT_EQ(thrownStatus([&] { keychain.remove("session-a"); }), refused);
        EXPECT_EQ(store.items.at({"ambrel-cloud", "session-a"}), bytes("kept"));
        EXPECT_EQ(store.writes, 1) << "never retried";
    }
}

TEST(CloudKeychainTest, RemovingDeletesAndAMissingItemCountsAsDeleted) {
    FakeSecretStore store;
    CloudKeychain keychain("ambrel-cloud", store);
    keychain.write(bytes("token"), "session-a");
    keychain.remove("session-a");
    EXPECT_TRUE(store.items.empty());
    EXPECT_EQ(thrownStatus([&] { keychain.remove("session-a"); }), std::nullopt);
    // A store that reports the item as not found is not refusing either.
    store.removeFailure = status::kItemNotFound;
    EXPECT_EQ(thrownStatus([&] { keychain.remove("session-a"); }), std::nullopt);
}

TEST(CloudKeychainTest, RandomBytesWithNulsRoundTrip) {
    const SecretBytes key = quenby::testing::binaryKey();
    FakeSecretStore store;
    CloudKeychain keychain("ambrel-cloud", store);
    keychain.write(key, "request-encryption-key");
    EXPECT_EQ(keychain.read("request-encryption-key"), key);
}

}  // namespace
}  // namespace quenby
