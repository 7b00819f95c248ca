#include "QuenbyCore/connectors/ConnectorCredentialStore.h"

#include <gtest/gtest.h>

#include "QuenbyCore/connectors/ConnectorStore.h"
#include "support/FakeSecretStore.h"

namespace quenby {
namespace {

using testing::FakeSecretStore;

std::string payloadOf(const FakeSecretStore& secrets, const ConnectorCredentialStore& store) {
    const auto& bytes = secrets.items.at({store.service(), "enterprise-app"});
    return std::string(bytes.begin(), bytes.end());
}

TEST(ConnectorCredentialStoreTest, ServiceIsNamedAfterTheStandardizedFolder) {
    FakeSecretStore secrets;
    const ConnectorCredentialStore store("/home/u/.local/share/Quenby/connectors", secrets);
    EXPECT_EQ(store.service(), "com.quenby.connectors.tidewell." +
                                   ConnectorStore::identity({"/home/u/.local/share/Quenby/connectors"}));
    for (const char* same : {"/home/u/.local/share/Quenby/connectors/", "/home/u/.local/share/Quenby/./connectors",
                             "/home/u/.local/share/Quenby/x/../connectors/"})
        EXPECT_EQ(ConnectorCredentialStore::serviceName(same), store.service()) << same;
    EXPECT_NE(ConnectorCredentialStore::serviceName("/home/u/other/Quenby/connectors"), store.service());
}

TEST(ConnectorCredentialStoreTest, FreshCredentialsRoundTripAndTwoFoldersStayApart) {
    FakeSecretStore secrets;
    const ConnectorCredentialStore first("/a/connectors", secrets);
    const ConnectorCredentialStore second("/b/connectors", secrets);
    EXPECT_FALSE(first.load());

    first.save(TidewellCredentials("cli_a", "s/e\"cret"));
    const auto loaded = first.load();
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->accountID);
    EXPECT_EQ(loaded->appID, "cli_a");
    EXPECT_EQ(loaded->appSecret, "s/e\"cret");
    EXPECT_EQ(loaded->accessToken, "");
    EXPECT_FALSE(loaded->refreshToken);
    EXPECT_EQ(loaded->expiresAt.referenceSeconds(), -63'114'076'800.0);
    EXPECT_FALSE(loaded->refreshExpiresAt);
    EXPECT_TRUE(loaded->scopes.empty());
    EXPECT_FALSE(second.load());

    // The payload: field names, dates as seconds since 2001 (distant past), absent optionals left out.
    const Json payload = parseJSON(payloadOf(secrets, first));
    EXPECT_EQ(payload.at("expiresAt").get<double>(), -63114076800.0);
    EXPECT_FALSE(payload.contains("accountID"));
    EXPECT_FALSE(payload.contains("refreshToken"));
    EXPECT_FALSE(payload.contains("refreshExpiresAt"));
}

TEST(ConnectorCredentialStoreTest, SecondSaveReplacesTheOneItemAndDatesKeepTheirFraction) {
    FakeSecretStore secrets;
    const ConnectorCredentialStore store("/a/connectors", secrets);
    TidewellCredentials c("app", "secret");
    c.accessToken = "first";
    store.save(c);
    c.accountID = "acc";
    c.accessToken = "second";
    c.refreshToken = "refresh";
    c.expiresAt = Timestamp::fromReferenceSeconds(787'000'000.25);
    c.refreshExpiresAt = Timestamp::fromReferenceSeconds(788'000'000.5);
    c.scopes = {"calendar:read"};
    store.save(c);
    EXPECT_EQ(secrets.items.size(), 1u);
    const auto loaded = store.load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accountID, "acc");
    EXPECT_EQ(loaded->accessToken, "second");
    EXPECT_EQ(loaded->refreshToken, "refresh");
    EXPECT_EQ(loaded->expiresAt, c.expiresAt);
    EXPECT_EQ(loaded->refreshExpiresAt, c.refreshExpiresAt);
    EXPECT_EQ(loaded->scopes, c.scopes);
    EXPECT_EQ(parseJSON(payloadOf(secrets, store)).at("expiresAt").get<double>(), 787000000.25);
}

TEST(ConnectorCredentialStoreTest, DeleteIsIdempotent) {
    FakeSecretStore secrets;
    const ConnectorCredentialStore store("/a/connectors", secrets);
    store.remove();
    store.save(TidewellCredentials("a", "b"));
    store.remove();
    store.remove();
    EXPECT_TRUE(secrets.items.empty());
    EXPECT_FALSE(store.load());
}

TEST(ConnectorCredentialStoreTest, StoreFailuresAreKeychainErrorsWithTheirStatus) {
    namespace status = secret_status;
    struct Case {
        const char* name;
        void (*arrange)(FakeSecretStore&);
        void (*act)(const ConnectorCredentialStore&);
        int32_t status;
    };
    const std::vector<Case> cases = {
        {"locked read", [](FakeSecretStore& s) { s.readFailure = status::kLocked; },
         [](const ConnectorCredentialStore& c) { c.load(); }, status::kLocked},
        {"no service on read", [](FakeSecretStore& s) { s.readFailure = status::kNoService; },
         [](const ConnectorCredentialStore& c) { c.load(); }, status::kNoService},
        {"read without data", [](FakeSecretStore& s) { s.answerWithoutData = true; },
         [](const ConnectorCredentialStore& c) { c.load(); }, status::kSuccess},
        {"locked write", [](FakeSecretStore& s) { s.writeFailure = status::kLocked; },
         [](const ConnectorCredentialStore& c) { c.save(TidewellCredentials("a", "b")); }, status::kLocked},
        {"failed delete", [](FakeSecretStore& s) { s.removeFailure = status::kFailed; },
         [](const ConnectorCredentialStore& c) { c.remove(); }, status::kFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSecretStore secrets;
        c.arrange(secrets);
        const ConnectorCredentialStore store("/a/connectors", secrets);
        try {
            c.act(store);
            ADD_FAILURE() << "no error";
        } catch (const ConnectorError& e) {
            EXPECT_EQ(e.errorCase(), ConnectorError::Case::keychain);
            EXPECT_EQ(e.status(), c.status);
            EXPECT_STREQ(e.what(), "无法访问连接器凭据，请检查钥匙串是否已解锁后重试。");
        }
    }
}

TEST(ConnectorCredentialStoreTest, PayloadThatDoesNotDecodeIsReportedAndLeftInPlace) {
    FakeSecretStore secrets;
    const ConnectorCredentialStore store("/a/connectors", secrets);
    const std::string broken = R"({"appID":"a","accessToken":"","expiresAt":0,"scopes":[]})";
    secrets.items[{store.service(), "enterprise-app"}] = SecretBytes(broken.begin(), broken.end());
    EXPECT_THROW(store.load(), DecodingError);
    EXPECT_EQ(payloadOf(secrets, store), broken);
    store.save(TidewellCredentials("a", "b"));
    EXPECT_EQ(store.load()->appSecret, "b");
}

}  // namespace
}  // namespace quenby
