// Security verification, device revocation and account deletion of the
// account service against the fake cloud service.

#include <functional>
#include <thread>

#include "QuenbyCore/agents/ModelRequest.h"
#include "QuenbyCore/cloud/CloudAccountOperationsFixture.h"
#include "QuenbyCore/cloud/CloudRequestStore.h"
#include "QuenbyCore/foundation/FileIO.h"

namespace quenby {
namespace {

using testing::FakeCloudCommerce;
using testing::FakeCloudService;
constexpr int32_t kKeychainLocked = -25308;

class CloudSecurityServiceTest : public CloudAccountOperationsTest {
public:
    const Uuid challenge = *Uuid::parse("3F2E1D0C-9B8A-4776-8554-433221100FFE");

    // A journal record of the signed-in user, written as a model call would have.
    void seedJournal() {
        ModelRequest request;
        request.purpose = ModelPurpose::memoryTenMinutes;
        request.operationID = "memory-0900";
        request.sourceVersion = "source-7";
        request.prompt = "Summarise the last ten minutes.";
        request.promptVersion = "prompt-3";
        CloudBinding binding;
        binding.userId = user.string();
        binding.deviceId = device.string();
        binding.workspaceId = workspace.string();
        binding.consent = consent.id.string();
        binding.maximumPromptBytes = 100'000;
        journal().prepare(request, binding);
    }
    CloudRequestStore journal() const {
        return CloudRequestStore(
            root_ / "cloud" / "requests",
            CloudKeychain(CloudAccountService::keychainService(CloudAccountService::standardizedPath(root_.path())),
                          const_cast<testing::FakeSecretStore&>(secrets)),
            clock);
    }
    // The user's journal records that still hold content.
    std::size_t journalContent() const {
        std::size_t open = 0;
        for (const auto& record : journal().records().records) {
            if (record.userId == user && !record.isTombstone()) ++open;
        }
        return open;
    }
};

TEST_F(CloudSecurityServiceTest, AMalformedNumberSendsNothing) {
    start();
    for (const char* phone : {"10912345678", "11912345678", "12912345678", "1391234567", "139123456789",
                              " 13912345678", "13912345678 ", "1391234567a", "+8613912345678", ""}) {
        EXPECT_EQ(outcomeOf([&] { service->requestSecurityCode(phone, CloudSecurityPurpose::reauthenticate); }),
                  "service:INVALID_PHONE")
            << "[" << phone << "]";
    }
    EXPECT_EQ(sentTotal(), 0u);

    startSignedOut();
    EXPECT_EQ(outcomeOf([&] { service->requestSecurityCode("123", CloudSecurityPurpose::changePhone); }),
              "signedOut");
    EXPECT_EQ(sentTotal(), 0u);
}

TEST_F(CloudSecurityServiceTest, EachPurposeHasItsPaths) {
    start();
    cloud.on("POST", "v1/auth/reauth/challenges", FakeCloudCommerce::challenge(challenge.string()));
    cloud.on("POST", "v1/auth/change-phone/challenges", FakeCloudCommerce::challenge(challenge.string()));
    cloud.on("POST", "v1/auth/reauth/verify", FakeCloudCommerce::verified(true));
    cloud.on("POST", "v1/auth/change-phone", FakeCloudCommerce::verified(true));
    for (const auto purpose : {CloudSecurityPurpose::reauthenticate, CloudSecurityPurpose::changePhone}) {
        Uuid issued;
        EXPECT_EQ(outcomeOf([&] { issued = service->requestSecurityCode("13912345678", purpose); }), "ok");
        EXPECT_EQ(issued, challenge);
        EXPECT_EQ(outcomeOf([&] { service->verifySecurityCode(challenge, " 0123 ", purpose, std::nullopt); }), "ok");
    }
    const auto challenges = sent("POST", "v1/auth/change-phone/challenges");
    ASSERT_EQ(challenges.size(), 1u);
    EXPECT_EQ(challenges[0].body, R"({"phone":"13912345678"})");
    EXPECT_EQ(sentCount("POST", "v1/auth/reauth/challenges"), 1u);
    const auto verifications = sent("POST", "v1/auth/reauth/verify");
    ASSERT_EQ(verifications.size(), 1u);
    EXPECT_EQ(parseJSON(verifications[0].body), (Json{{"challenge_id", challenge.string()}, {"code", " 0123 "}}));
    EXPECT_EQ(sentCount("POST", "v1/auth/change-phone"), 1u);
    // Each verification posts once; a code request posts nothing; nothing of the session changes.
    EXPECT_EQ(posts.load(), 2);
    EXPECT_EQ(storedSession(), session);
    EXPECT_EQ(service->currentCredentials(), session);
}

TEST_F(CloudSecurityServiceTest, ARefusedCodeChangesNothing) {
    start();
    cloud.on("POST", "v1/auth/change-phone", FakeCloudCommerce::verified(false));
    EXPECT_EQ(outcomeOf([&] {
                  service->verifySecurityCode(challenge, "000000", CloudSecurityPurpose::changePhone, "13987655678");
              }),
              "service:INVALID_CODE");
    EXPECT_EQ(storedSession(), session);
    EXPECT_EQ(posts.load(), 0);
}

TEST_F(CloudSecurityServiceTest, APhoneChangeRelabelsTheSessionInTheKeychainThenInMemory) {
    start();
    cloud.on("POST", "v1/auth/change-phone", FakeCloudCommerce::verified(true));
    const struct {
        std::optional<std::string> newPhone;
        const char* label;
    } cases[] = {{"13987655678", "尾号 5678 的账号"}, {"567", "尾号 567 的账号"}, {std::nullopt, "尾号 567 的账号"}};
    for (const auto& c : cases) {
        EXPECT_EQ(outcomeOf([&] {
                      service->verifySecurityCode(challenge, "246810", CloudSecurityPurpose::changePhone, c.newPhone);
                  }),
                  "ok");
        EXPECT_EQ(storedSession()->accountLabel, c.label);
        EXPECT_EQ(service->currentCredentials()->accountLabel, c.label);
        EXPECT_EQ(service->snapshot().accountLabel, c.label);
    }
    EXPECT_EQ(posts.load(), 3);
    CloudCredentials expected = session;
    expected.accountLabel = "尾号 567 的账号";
    EXPECT_EQ(storedSession(), expected);  // only the label changed

    // A keychain that refuses the new label: the old one everywhere, nothing posted.
    posts = 0;
    secrets.writeFailure = kKeychainLocked;
    EXPECT_EQ(outcomeOf([&] {
                  service->verifySecurityCode(challenge, "246810", CloudSecurityPurpose::changePhone, "13900001111");
              }),
              "keychain:" + std::to_string(kKeychainLocked));
    EXPECT_EQ(service->currentCredentials()->accountLabel, "尾号 567 的账号");
    EXPECT_EQ(posts.load(), 0);
}

TEST_F(CloudSecurityServiceTest, AnAccountChangeWhileAVerificationWaitsDiscardsItsReply) {
    for (const bool ok : {true, false}) {
        start();
        cloud.on("POST", "v1/auth/change-phone", FakeCloudCommerce::verified(ok));
        const std::string outcome = whileHeld(
            "POST", "v1/auth/change-phone",
            [&] { service->verifySecurityCode(challenge, "1", CloudSecurityPurpose::changePhone, "13987655678"); },
            [&] { signInAnotherUser(); });
        EXPECT_EQ(outcome, "authorizationChanged") << ok;
        EXPECT_EQ(storedSession(), session);
        EXPECT_EQ(posts.load(), 0);
    }
}

TEST_F(CloudSecurityServiceTest, RevokingDevices) {
    start();
    const Uuid other = Uuid::random();
    const std::string path = "v1/devices/" + other.string() + "/sessions";
    cloud.on("DELETE", path, {FakeCloudCommerce::revoked(false), FakeCloudCommerce::revoked(true)});
    EXPECT_EQ(outcomeOf([&] { service->revokeDevice(other); }), "service:DEVICE_REVOKE_FAILED");
    EXPECT_EQ(posts.load(), 0);
    EXPECT_EQ(outcomeOf([&] { service->revokeDevice(other); }), "ok");
    EXPECT_EQ(posts.load(), 1);
    const auto revocations = sent("DELETE", path);
    ASSERT_EQ(revocations.size(), 2u);
    EXPECT_TRUE(revocations[1].body.empty());

    // This device: a sign-out, told to the server as one, and no devices request.
    cloud.on("POST", "v1/auth/logout", testing::loggedOutReply());
    EXPECT_EQ(outcomeOf([&] { service->revokeDevice(device); }), "ok");
    EXPECT_EQ(sentCount("DELETE", "v1/devices/" + device.string() + "/sessions"), 0u);
    EXPECT_EQ(sentCount("POST", "v1/auth/logout"), 1u);
    EXPECT_EQ(service->currentCredentials(), std::nullopt);
    EXPECT_EQ(storedSession(), std::nullopt);
}

TEST_F(CloudSecurityServiceTest, TheConfirmationIsTheExactWord) {
    start();
    for (const char* word : {"注销 ", " 注销", "注銷", "删除", "", "zhuxiao"}) {
        EXPECT_EQ(outcomeOf([&] { service->deleteAccount(word); }), "service:DELETE_CONFIRMATION_REQUIRED")
            << "[" << word << "]";
    }
    EXPECT_EQ(sentTotal(), 0u);
    EXPECT_EQ(storedSettings().consent, consent);
}

TEST_F(CloudSecurityServiceTest, Deletion) {
    const struct {
        const char* name;
        testing::ScriptedReply reply;
        const char* outcome;
        bool signedOut;
    } cases[] = {
        {"confirmed", FakeCloudCommerce::deleted(true, false), "ok", true},
        {"claims the local data", FakeCloudCommerce::deleted(true, true), "resultUnavailable", false},
        {"not deleted", FakeCloudCommerce::deleted(false, false), "resultUnavailable", false},
        {"refused with 401", FakeCloudService::failure(401, "SESSION_REVOKED"), "service:SESSION_REVOKED", true},
        {"refused otherwise", FakeCloudService::failure(409, "PENDING_ORDER_EXISTS"), "service:PENDING_ORDER_EXISTS",
         false},
        {"no reply", FakeCloudService::dropped(), "service:ACCOUNT_DELETION_UNCONFIRMED", false},
        {"undecodable reply", FakeCloudService::ok(R"({"deleted":true})"), "service:ACCOUNT_DELETION_UNCONFIRMED",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        seedJournal();
        ASSERT_EQ(journalContent(), 1u);
        cloud.on("DELETE", "v1/me", c.reply);
        EXPECT_EQ(outcomeOf([&] { service->deleteAccount("注销"); }), c.outcome);
        // One request, whatever came of it; the transport's own retry of a dropped exchange aside.
        const auto deletions = sent("DELETE", "v1/me");
        ASSERT_GE(deletions.size(), 1u);
        EXPECT_LE(deletions.size(), std::string(c.name) == "no reply" ? 2u : 1u) << deletions.size();
        EXPECT_EQ(deletions[0].header("Authorization"), "Bearer access-1");
        EXPECT_TRUE(deletions[0].body.empty());
        EXPECT_FALSE(operable->isChangingAccess());
        // Consent and journal content are gone before the request, whatever its outcome.
        EXPECT_EQ(storedSettings().consent, std::nullopt);
        EXPECT_EQ(journalContent(), 0u);
        EXPECT_EQ(service->currentCredentials().has_value(), !c.signedOut);
        EXPECT_EQ(storedSession().has_value(), !c.signedOut);
        EXPECT_GT(service->authorizationGuard()->generation(), startGeneration);
    }
}

TEST_F(CloudSecurityServiceTest, ADeletionThatTimesOutIsUnconfirmedAndNotRepeated) {
    exchangeLimit = std::chrono::milliseconds(800);
    start();
    cloud.on("DELETE", "v1/me", FakeCloudCommerce::deleted(true, false));
    const auto silent = cloud.holdNext("DELETE", "v1/me");
    EXPECT_EQ(outcomeOf([&] { service->deleteAccount("注销"); }), "service:ACCOUNT_DELETION_UNCONFIRMED");
    silent->release();
    EXPECT_EQ(sentCount("DELETE", "v1/me"), 1u);
    EXPECT_EQ(service->currentCredentials(), session);
    EXPECT_EQ(storedSettings().consent, std::nullopt);
    EXPECT_FALSE(operable->isChangingAccess());
}

TEST_F(CloudSecurityServiceTest, DeletionDuringALogoutIsRefused) {
    start();
    operable->setChangingAccess(true);
    EXPECT_EQ(outcomeOf([&] { service->deleteAccount("注销"); }), "signedOut");
    EXPECT_EQ(sentTotal(), 0u);
    EXPECT_EQ(storedSettings().consent, consent);
}

// A sign-out that begins while the deletion waits for its token wins: the
// deletion ends untouched and leaves the sign-out's hold on the account alone.
TEST_F(CloudSecurityServiceTest, ADeletionThatWaitedForItsTokenYieldsToASignOutThatBegan) {
    session.accessExpiresAt = clock.now().addingSeconds(10);
    start();
    cloud.on("POST", "v1/auth/refresh", FakeCloudService::tokens("access-2", "refresh-2"));
    cloud.on("POST", "v1/auth/logout", testing::loggedOutReply());
    cloud.on("DELETE", "v1/me", FakeCloudCommerce::deleted(true, false));
    const auto rotation = cloud.holdNext("POST", "v1/auth/refresh");
    std::string deletion;
    std::string signOut;
    {
        std::jthread deleting([&] { deletion = outcomeOf([&] { service->deleteAccount("注销"); }); });
        ASSERT_TRUE(rotation->waitUntilReached());
        std::jthread signingOut([&] { signOut = outcomeOf([&] { service->logout(); }); });
        // The sign-out holds the account and waits for the same rotation.
        ASSERT_TRUE(becomesTrue([&] { return operable->isChangingAccess(); }));
        rotation->release();
    }
    EXPECT_EQ(deletion, "authorizationChanged");
    EXPECT_EQ(signOut, "ok");
    EXPECT_EQ(sentCount("DELETE", "v1/me"), 0u);
    EXPECT_EQ(sentCount("POST", "v1/auth/logout"), 1u);
    EXPECT_EQ(service->currentCredentials(), std::nullopt);
    EXPECT_FALSE(operable->isChangingAccess());
}

// Sign-out, withdrawal and deletion clear the journal, as its own clearing
// does: a sealed file nothing can open any more (it may hold this user's
// prompt and result), in the journal or moved aside by a reset, is removed,
// never left behind under a success.
TEST_F(CloudSecurityServiceTest, ClearingRemovesJournalFilesThatCannotBeRead) {
    const struct {
        const char* name;
        std::function<void()> run;
    } actions[] = {
        {"sign-out", [&] { service->logout(); }},
        {"withdrawal", [&] { service->revokeContent(); }},
        {"deletion", [&] { service->deleteAccount("注销"); }},
        {"clearing", [&] { journal().clearContent(user); }},
    };
    for (const auto& action : actions) {
        SCOPED_TRACE(action.name);
        start();
        seedJournal();
        cloud.on("POST", "v1/auth/logout", testing::loggedOutReply());
        cloud.on("DELETE", "v1/workspaces/" + workspace.string() + "/consent", testing::consentRevokedReply());
        cloud.on("DELETE", "v1/me", FakeCloudCommerce::deleted(true, false));
        const auto requests = root_ / "cloud" / "requests";
        // Sealed under a key that is gone, and damaged.
        const auto foreign = requests / (std::string(64, 'a') + ".gcm");
        const auto damaged = requests / (std::string(64, 'b') + ".gcm");
        writeFileAtomically(foreign, std::string(120, 'x'), 0600);
        writeFileAtomically(damaged, "short", 0600);
        // What two earlier resets moved aside, as they leave it.
        const auto orphaned = requests / "orphaned-20261216T142000Z";
        const auto orphanedAgain = requests / "orphaned-20261216T142000Z-2";
        for (const auto& folder : {orphaned, orphanedAgain}) {
            createPrivateDirectories(folder);
            writeFileAtomically(folder / (std::string(64, 'c') + ".gcm"), std::string(120, 'y'), 0600);
        }

        EXPECT_EQ(outcomeOf(action.run), "ok");
        EXPECT_FALSE(std::filesystem::exists(foreign));
        EXPECT_FALSE(std::filesystem::exists(damaged));
        EXPECT_FALSE(std::filesystem::exists(orphaned));
        EXPECT_FALSE(std::filesystem::exists(orphanedAgain));
        EXPECT_EQ(journalContent(), 0u);
        const CloudJournalListing listing = journal().records();
        EXPECT_EQ(listing.skippedFiles, 0u);
        EXPECT_FALSE(listing.records.empty()) << "the user's records stay as tombstones";
    }
}

TEST_F(CloudSecurityServiceTest, DeletionThatCannotSaveTheSettingsSendsNothing) {
    start();
    cloud.on("DELETE", "v1/me", FakeCloudCommerce::deleted(true, false));
    // A folder where the settings file was: no save can replace it, even as root.
    std::filesystem::remove(settingsPath());
    std::filesystem::create_directories(settingsPath() / "occupied");
    const std::string outcome = outcomeOf([&] { service->deleteAccount("注销"); });
    EXPECT_EQ(outcome, "file");
    EXPECT_EQ(sentCount("DELETE", "v1/me"), 0u);
    EXPECT_FALSE(operable->isChangingAccess());
    EXPECT_EQ(posts.load(), 0);
    EXPECT_EQ(service->currentCredentials(), session);
}

}  // namespace
}  // namespace quenby
