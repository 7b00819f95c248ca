// Phone sign-in and sign-out, and the development endpoint, against the fake
// cloud service.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CloudAccountTestFixture.h"
#include "QuenbyCore/cloud/CloudRequestStore.h"

namespace quenby {
namespace {

using testing::FakeCloudService;

class FixedDeviceName final : public DeviceNameSource {
public:
    explicit FixedDeviceName(std::optional<std::string> name) : name_(std::move(name)) {}
    std::optional<std::string> deviceName() override { return name_; }

private:
    std::optional<std::string> name_;
};

// `inner`, except that the first read of one item waits until the test lets it go.
class PausingSecrets final : public SecretStore {
public:
    PausingSecrets(SecretStore& inner, std::string account) : inner_(inner), account_(std::move(account)) {}
    SecretRead read(const std::string& service, const std::string& account) override {
        if (account == account_) {
            std::unique_lock lock(mutex_);
            if (!reached_) {
                reached_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return released_; });
            }
        }
        return inner_.read(service, account);
    }
    int32_t write(const std::string& service, const std::string& account, const SecretBytes& data) override {
        return inner_.write(service, account, data);
    }
    int32_t remove(const std::string& service, const std::string& account) override {
        return inner_.remove(service, account);
    }
    bool waitUntilReached() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return reached_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    SecretStore& inner_;
    const std::string account_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool released_ = false;
};

class CloudSignInTest : public CloudAccountFixture {
public:
    CloudSignInTest() {
        cloud.on("POST", "v1/auth/challenges", testing::challengeReply(challenge));
        cloud.on("POST", "v1/auth/verify", testing::signedInReply("access-9", "refresh-9", user, device, 900, 86400));
        cloud.on("POST", "v1/auth/logout", testing::loggedOutReply());
    }

    std::string requestCode(const std::string& phone) {
        return outcomeOf([&] { returnedChallenge = service->requestCode(phone); });
    }
    std::string login(const std::string& code = "123456") {
        return outcomeOf([&] { service->login(challenge, code, "尾号 8000 的账号"); });
    }
    CloudCredentials expectedSession() const {
        CloudCredentials expected;
        expected.accessToken = "access-9";
        expected.refreshToken = "refresh-9";
        expected.accessExpiresAt = clock.now().addingSeconds(900);
        expected.refreshExpiresAt = clock.now().addingSeconds(86400);
        expected.userId = user;
        expected.deviceId = device;
        expected.accountLabel = "尾号 8000 的账号";
        return expected;
    }
    bool contentCleared(const std::string& key) { return !service->journal().load(key)->prompt; }

    const Uuid challenge = Uuid::random();
    Uuid returnedChallenge;
};

TEST_F(CloudSignInTest, OnlyElevenDigitMainlandMobileNumbersAskForACode) {
    struct Case {
        const char* phone;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"13800138000", true},
        {"19912345678", true},
        {"15000000000", true},
        {"12800138000", false},
        {"11800138000", false},
        {"10800138000", false},
        {"1380013800", false},
        {"138001380000", false},
        {"+8613800138000", false},
        {"8613800138000", false},
        {" 13800138000", false},
        {"13800138000 ", false},
        {"13800138000\n", false},
        {"1380013800a", false},
        {"", false},
        {"１３８００１３８０００", false},
    };
    start({.signedIn = false, .withConsent = false, .verified = false});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.phone)));
        resetCounts();
        EXPECT_EQ(requestCode(c.phone), c.accepted ? "ok" : "service:INVALID_PHONE");
        EXPECT_EQ(sentTotal(), c.accepted ? 1u : 0u);
        EXPECT_EQ(posts.load(), 0);
        if (!c.accepted) continue;
        EXPECT_EQ(returnedChallenge, challenge);
        const auto asked = sent("POST", "v1/auth/challenges");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(Json::parse(asked[0].body),
                  (Json{{"phone", c.phone}, {"installation_id", service->currentSettings().installationId.string()}}));
        EXPECT_EQ(asked[0].header("Authorization"), std::nullopt);
    }
}

TEST_F(CloudSignInTest, ACodeIsAskedOnlySignedOutWithAnEndpointAndARefusalKeepsTheServersCode) {
    start();
    EXPECT_EQ(requestCode("13800138000"), "authorizationChanged");
    start({.signedIn = false, .withConsent = false, .verified = false, .withEndpoint = false});
    EXPECT_EQ(requestCode("13800138000"), "notConfigured");
    start({.signedIn = false, .withConsent = false, .verified = false});
    cloud.on("POST", "v1/auth/challenges", FakeCloudService::failure(429, "RATE_LIMITED"));
    EXPECT_EQ(requestCode("13800138000"), "service:RATE_LIMITED");
    service->setChangingAccess(true);
    EXPECT_EQ(requestCode("13800138000"), "authorizationChanged");
}

TEST_F(CloudSignInTest, ASignInStoresTheSessionAndPostsBeforeTheAccountRefresh) {
    FixedDeviceName name("张三的笔记本");
    deviceName = &name;
    start({.signedIn = false, .withConsent = true, .verified = true});
    const CloudCredentials expected = expectedSession();
    bool checked = false;
    const std::string outcome = whileHeld(
        "GET", "v1/service-capabilities", [&] { service->login(challenge, "123456", "尾号 8000 的账号"); },
        [&] {
            const CloudLocalSettings saved = storedSettings();
            EXPECT_FALSE(saved.sessionCleared);
            EXPECT_EQ(saved.consent, std::nullopt);
            EXPECT_EQ(saved.verifiedAt, std::nullopt);
            EXPECT_EQ(storedSession(), expected);
            EXPECT_EQ(posts.load(), 1);
            checked = true;
        });
    EXPECT_EQ(outcome, "ok");
    EXPECT_TRUE(checked);

    const auto verify = sent("POST", "v1/auth/verify");
    ASSERT_EQ(verify.size(), 1u);
    EXPECT_EQ(Json::parse(verify[0].body),
              (Json{{"challenge_id", challenge.string()},
                    {"code", "123456"},
                    {"installation_id", service->currentSettings().installationId.string()},
                    {"device_name", "张三的笔记本"}}));
    EXPECT_EQ(verify[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(service->currentCredentials(), expected);
    EXPECT_GT(service->authorizationGuard()->generation(), startGeneration);
    EXPECT_EQ(sent("GET", "v1/me").at(0).header("Authorization"), "Bearer access-9");
    EXPECT_EQ(posts.load(), 2);  // the sign-in's and the refresh's
    EXPECT_TRUE(service->snapshot().isSignedIn);
}

TEST_F(CloudSignInTest, TheDeviceIsNamedAsTheSystemReportsOrElseComputer) {
    FixedDeviceName named("工作站");
    FixedDeviceName unnamed(std::nullopt);
    for (const auto& [source, sent_] : std::vector<std::pair<DeviceNameSource*, std::string>>{
             {&named, "工作站"}, {&unnamed, "电脑"}, {nullptr, "电脑"}}) {
        SCOPED_TRACE(sent_);
        deviceName = source;
        start({.signedIn = false, .withConsent = false, .verified = false});
        ASSERT_EQ(login(), "ok");
        EXPECT_EQ(Json::parse(sent("POST", "v1/auth/verify").at(0).body).at("device_name"), sent_);
        secrets.items.clear();
    }
}

TEST_F(CloudSignInTest, ASignInThatCannotBeKeptLeavesTheUserSignedOut) {
    struct Case {
        const char* name;
        testing::ScriptedReply reply;
        std::optional<int32_t> keychainFailure;
        const char* outcome;
    };
    const std::vector<Case> cases = {
        {"no device", testing::signedInReply("access-9", "refresh-9", user, std::nullopt), std::nullopt,
         "authorizationChanged"},
        {"wrong code", FakeCloudService::failure(400, "INVALID_CODE"), std::nullopt, "service:INVALID_CODE"},
        {"unreachable", FakeCloudService::dropped(), std::nullopt, "transport"},
        {"keychain locked", testing::signedInReply("access-9", "refresh-9", user, device), -25308, "keychain:-25308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.on("POST", "v1/auth/verify", c.reply);
        start({.signedIn = false, .withConsent = false, .verified = false});
        secrets.writeFailure = c.keychainFailure;
        EXPECT_EQ(login(), c.outcome);
        secrets.writeFailure.reset();
        EXPECT_EQ(service->currentCredentials(), std::nullopt);
        EXPECT_EQ(storedSession(), std::nullopt);
        EXPECT_TRUE(storedSettings().sessionCleared);
        EXPECT_EQ(sentCount("GET", "v1/me"), 0u);
        EXPECT_EQ(posts.load(), 0);
        if (c.keychainFailure) {
            EXPECT_GT(service->authorizationGuard()->generation(), startGeneration);
        }
    }
}

TEST_F(CloudSignInTest, SigningInIsRefusedWithoutARequestWhileSignedInChangingOrUnconfigured) {
    start();
    EXPECT_EQ(login(), "signedOut");
    start({.signedIn = false, .withConsent = false, .verified = false, .withEndpoint = false});
    EXPECT_EQ(login(), "signedOut");
    start({.signedIn = false, .withConsent = false, .verified = false});
    service->setChangingAccess(true);
    EXPECT_EQ(login(), "signedOut");
    EXPECT_EQ(sentCount("POST", "v1/auth/verify"), 0u);
}

TEST_F(CloudSignInTest, AFailedRefreshAfterSignInKeepsTheSession) {
    cloud.on("GET", "v1/service-capabilities", FakeCloudService::failure(503, "MAINTENANCE"));
    start({.signedIn = false, .withConsent = false, .verified = false});
    EXPECT_EQ(login(), "service:MAINTENANCE");
    EXPECT_EQ(service->currentCredentials(), expectedSession());
    EXPECT_EQ(storedSession(), expectedSession());
}

TEST_F(CloudSignInTest, SigningOutClearsTheSessionAndContentThenTellsTheServer) {
    start();
    const std::string key = recordWithContent().key;
    ASSERT_EQ(outcomeOf([&] { service->logout(); }), "ok");
    const auto loggedOut = sent("POST", "v1/auth/logout");
    ASSERT_EQ(loggedOut.size(), 1u);
    EXPECT_EQ(loggedOut[0].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(loggedOut[0].body, "");
    EXPECT_EQ(service->currentCredentials(), std::nullopt);
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_TRUE(storedSettings().sessionCleared);
    EXPECT_EQ(storedSettings().consent, std::nullopt);
    EXPECT_TRUE(contentCleared(key));
    EXPECT_FALSE(service->changingAccess());
    EXPECT_GT(service->authorizationGuard()->generation(), startGeneration);
    EXPECT_EQ(posts.load(), 1);
}

// The first snapshot of a session reads the whole journal; a sign-out meanwhile
// neither waits for it nor is undone by it.
TEST_F(CloudSignInTest, ASignOutWhileASnapshotReadsTheJournalDoesNotWaitForIt) {
    PausingSecrets pausing(secrets, CloudRequestStore::kKeyItemName);
    serviceSecrets = &pausing;
    start();
    // Records left by an earlier run, through a journal of its own.
    CloudRequestStore earlier(root_ / "cloud" / "requests",
                              CloudKeychain(sessionKey().first, secrets), clock);
    ModelRequest asked{ModelPurpose::historyQuery, "question-1", "v1", "今天做了什么？", "history.v1", std::nullopt};
    CloudBinding binding{user.string(), device.string(), workspace.string(), consent.id.string(), {}, 4096};
    const CloudJournalRecord record = earlier.prepare(asked, binding);

    CloudAccountSnapshot taken;
    std::atomic<bool> signedOut = false;
    std::string outcome;
    {
        std::jthread snapshotting([&] { taken = service->snapshot(); });
        ASSERT_TRUE(pausing.waitUntilReached());
        std::jthread signingOut([&] {
            outcome = outcomeOf([&] { service->logout(); });
            signedOut = true;
        });
        EXPECT_TRUE(becomesTrue([&] { return signedOut.load(); }));
        pausing.release();
    }
    EXPECT_EQ(outcome, "ok");
    EXPECT_EQ(sentCount("POST", "v1/auth/logout"), 1u);
    EXPECT_EQ(earlier.load(record.key)->phase, journal_phase::kTombstone);
    EXPECT_TRUE(taken.isSignedIn) << "taken before the sign-out";
    const CloudAccountSnapshot after = service->snapshot();
    EXPECT_FALSE(after.isSignedIn);
    EXPECT_EQ(after.pendingRequestCount, 0);
}

TEST_F(CloudSignInTest, SigningOutOfflineOrSignedOutStillSignsOutHere) {
    start();
    const std::string key = recordWithContent().key;
    cloud.on("POST", "v1/auth/logout", FakeCloudService::dropped());
    EXPECT_EQ(outcomeOf([&] { service->logout(); }), "transport");
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_TRUE(contentCleared(key));
    EXPECT_FALSE(service->changingAccess());

    // Signed out now: no token, no call, and it succeeds.
    resetCounts();
    EXPECT_EQ(outcomeOf([&] { service->logout(); }), "ok");
    EXPECT_EQ(sentTotal(), 0u);
    EXPECT_EQ(posts.load(), 1);
    EXPECT_EQ(requestCode("13800138000"), "ok");
}

TEST_F(CloudSignInTest, SigningOutDuringARotationWaitsForItsToken) {
    struct Case {
        const char* name;
        testing::ScriptedReply rotation;
        std::optional<std::string> bearer;  // none: no server call
    };
    const std::vector<Case> cases = {
        {"rotation refused", FakeCloudService::failure(401, "REFRESH_TOKEN_INVALID"), std::nullopt},
        {"rotation succeeds", FakeCloudService::tokens("access-2", "refresh-2"), "Bearer access-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.accessExpiresAt = clock.now().addingSeconds(10);  // due for rotation
        cloud.on("POST", "v1/auth/refresh", c.rotation);
        start();
        const auto held = cloud.holdNext("POST", "v1/auth/refresh");
        std::thread caller([&] { outcomeOf([&] { service->api("v1/me", "GET", std::nullopt, std::nullopt); }); });
        ASSERT_TRUE(held->waitUntilReached());
        std::string outcome;
        std::thread signingOut([&] { outcome = outcomeOf([&] { service->logout(); }); });
        ASSERT_TRUE(becomesTrue([&] { return service->changingAccess(); }));
        held->release();
        signingOut.join();
        caller.join();
        EXPECT_EQ(outcome, "ok");
        EXPECT_EQ(sentCount("POST", "v1/auth/refresh"), 1u);
        const auto loggedOut = sent("POST", "v1/auth/logout");
        EXPECT_EQ(loggedOut.size(), c.bearer ? 1u : 0u);
        if (c.bearer && !loggedOut.empty()) {
            EXPECT_EQ(loggedOut[0].header("Authorization"), *c.bearer);
        }
        EXPECT_EQ(storedSession(), std::nullopt);
        EXPECT_FALSE(service->changingAccess());
    }
}

TEST_F(CloudSignInTest, ASecondSignOutWhileOneRunsIsRefusedAndTheFirstGoesOn) {
    start();
    std::string second;
    uint64_t generationBefore = 0;
    const std::string first = whileHeld(
        "POST", "v1/auth/logout", [&] { service->logout(); },
        [&] {
            generationBefore = service->authorizationGuard()->generation();
            second = outcomeOf([&] { service->logout(); });
            EXPECT_GT(service->authorizationGuard()->generation(), generationBefore);
            EXPECT_EQ(login(), "signedOut");
        });
    EXPECT_EQ(first, "ok");
    EXPECT_EQ(second, "authorizationChanged");
    EXPECT_EQ(sentCount("POST", "v1/auth/logout"), 1u);
    EXPECT_FALSE(service->changingAccess());
}

TEST_F(CloudSignInTest, TheDevelopmentEndpointIsChangedOnlyInDevelopmentAfterASignOut) {
    const std::string loopback = "http://127.0.0.1:9/";
    start();
    EXPECT_EQ(outcomeOf([&] { service->configureDevelopmentEndpoint(loopback); }), "insecureEndpoint");
    EXPECT_EQ(sentTotal(), 0u);
    EXPECT_TRUE(service->currentCredentials());

    start({.developmentAllowed = true});
    EXPECT_EQ(outcomeOf([&] { service->configureDevelopmentEndpoint("http://cloud.example.test/"); }),
              "insecureEndpoint");
    // The address already stored: nothing happens.
    EXPECT_EQ(outcomeOf([&] { service->configureDevelopmentEndpoint(" " + cloud.endpoint() + " "); }), "ok");
    EXPECT_EQ(sentTotal(), 0u);
    EXPECT_EQ(posts.load(), 0);
    EXPECT_TRUE(service->currentCredentials());

    // A server sign-out that fails keeps the old address.
    cloud.on("POST", "v1/auth/logout", FakeCloudService::dropped());
    EXPECT_EQ(outcomeOf([&] { service->configureDevelopmentEndpoint(loopback); }), "transport");
    EXPECT_EQ(storedSettings().endpoint, endpoint);
    EXPECT_EQ(storedSession(), std::nullopt);

    start({.developmentAllowed = true});
    const std::string key = recordWithContent().key;
    cloud.on("POST", "v1/auth/logout", testing::loggedOutReply());
    ASSERT_EQ(outcomeOf([&] { service->configureDevelopmentEndpoint(loopback); }), "ok");
    EXPECT_EQ(sentCount("POST", "v1/auth/logout"), 1u);
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_TRUE(contentCleared(key));
    const std::string stored = CloudTransport::validated(loopback, true);
    EXPECT_EQ(storedSettings().endpoint, stored);
    EXPECT_EQ(service->currentSettings().endpoint, stored);
    EXPECT_EQ(posts.load(), 2);  // the sign-out's and the endpoint's

    // A new process finds no session for the new address.
    CloudAccountSupport support;
    support.secrets = &secrets;
    support.clock = &clock;
    OpenAccountService later(root_.path(), {{"AMBREL_ALLOW_LOCAL_CLOUD", "1"}}, std::nullopt, support);
    later.load();
    EXPECT_EQ(later.currentCredentials(), std::nullopt);
    EXPECT_EQ(later.currentSettings().endpoint, stored);
}

// The README's recipe run twice: each run starts a new development service on
// another port and names it in the environment. The second run talks to its
// own service, not to the first run's address that the settings still held.
TEST_F(CloudSignInTest, EachRunTalksToTheDevelopmentServiceItsEnvironmentNames) {
    FakeCloudService first(testing::TestHttpsServer::Mode::plain);
    FakeCloudService second(testing::TestHttpsServer::Mode::plain);
    for (FakeCloudService* fake : {&first, &second}) {
        fake->on("POST", "v1/auth/challenges", testing::challengeReply(challenge));
        fake->on("POST", "v1/auth/verify", testing::signedInReply("access-9", "refresh-9", user, device));
        testing::serveAccount(*fake, user, device);
    }
    CloudAccountSupport support;
    support.secrets = &secrets;
    support.clock = &clock;
    auto run = [&](const FakeCloudService& fake) {
        const CloudEnvironment environment{{"AMBREL_ALLOW_LOCAL_CLOUD", "1"}, {"AMBREL_CLOUD_URL", fake.endpoint()}};
        return std::make_shared<OpenAccountService>(root_.path(), environment, std::nullopt, support);
    };

    auto earlier = run(first);
    ASSERT_EQ(outcomeOf([&] { earlier->requestCode("13800138000"); }), "ok");
    ASSERT_EQ(outcomeOf([&] { earlier->login(challenge, "000000", "尾号 8000 的账号"); }), "ok");
    ASSERT_TRUE(earlier->snapshot().isSignedIn);
    earlier.reset();

    const auto later = run(second);
    const CloudAccountSnapshot shown = later->snapshot();
    EXPECT_EQ(shown.endpoint, CloudTransport::validated(second.endpoint(), true));
    EXPECT_FALSE(shown.isSignedIn) << "the first service's session is not this one's";
    EXPECT_EQ(outcomeOf([&] { later->requestCode("13800138000"); }), "ok");
    EXPECT_EQ(second.count("POST", "v1/auth/challenges"), 1u);
    EXPECT_TRUE(first.waitForRequests("POST", "v1/auth/logout", 1));
    later->stopBackgroundWork();
    EXPECT_EQ(first.count("POST", "v1/auth/challenges"), 1u) << "only the sign-out goes to the old port";
    const auto firstItem =
        std::make_pair(CloudAccountService::keychainService(CloudAccountService::standardizedPath(root_.path())),
                       CloudAccountService::sessionItemName(CloudTransport::validated(first.endpoint(), true)));
    EXPECT_FALSE(secrets.items.contains(firstItem)) << "the replaced address's session is removed";
}

// A run whose environment names another address signs this computer out of
// the old service as "退出账号" does: the account's journal content goes, and
// the old service is told in the background, with a token rotated there when
// the stored one ran out, and not at all once the session is over anyway.
TEST_F(CloudSignInTest, ANewAddressInTheEnvironmentSignsOutOfTheOldServiceToo) {
    struct Case {
        const char* name;
        double later;  // seconds between the sign-in and the next run
        std::vector<std::string> toldOld;
        std::string bearer;
    };
    const Case cases[] = {
        {"token still fresh", 60, {"POST /v1/auth/logout"}, "Bearer access-9"},
        {"token run out", 3600, {"POST /v1/auth/refresh", "POST /v1/auth/logout"}, "Bearer access-10"},
        {"session over", 31 * 86400.0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir root;
        FakeCloudService first(testing::TestHttpsServer::Mode::plain);
        FakeCloudService second(testing::TestHttpsServer::Mode::plain);
        first.on("POST", "v1/auth/challenges", testing::challengeReply(challenge));
        first.on("POST", "v1/auth/verify", testing::signedInReply("access-9", "refresh-9", user, device));
        first.on("POST", "v1/auth/refresh", FakeCloudService::tokens("access-10", "refresh-10"));
        first.on("POST", "v1/auth/logout", testing::loggedOutReply());
        testing::serveAccount(first, user, device);
        CloudAccountSupport support;
        support.secrets = &secrets;
        support.clock = &clock;
        auto run = [&](const FakeCloudService& fake) {
            return std::make_shared<OpenAccountService>(
                root.path(),
                CloudEnvironment{{"AMBREL_ALLOW_LOCAL_CLOUD", "1"}, {"AMBREL_CLOUD_URL", fake.endpoint()}},
                std::nullopt, support);
        };
        auto earlier = run(first);
        ASSERT_EQ(outcomeOf([&] { earlier->requestCode("13800138000"); }), "ok");
        ASSERT_EQ(outcomeOf([&] { earlier->login(challenge, "000000", "尾号 8000 的账号"); }), "ok");
        const CloudLocalSettings settings = earlier->currentSettings();
        ModelRequest asked{ModelPurpose::historyQuery, "question-1", "v1", "今天做了什么？", "history.v1", std::nullopt};
        CloudBinding binding{user.string(), device.string(), settings.workspaceId.string(), Uuid::random().string(),
                             {}, 4096};
        const std::string key = earlier->journal().prepare(asked, binding).key;
        earlier.reset();
        const std::size_t askedFirst = first.requests().size();
        clock.advance(c.later);

        const auto later = run(second);
        EXPECT_FALSE(later->snapshot().isSignedIn);
        if (!c.toldOld.empty()) {
            EXPECT_TRUE(first.waitForRequests("POST", "v1/auth/logout", 1));
        }
        later->stopBackgroundWork();
        const auto all = first.requests();
        std::vector<std::string> told;
        for (std::size_t i = askedFirst; i < all.size(); ++i) told.push_back(all[i].method + " " + all[i].target);
        EXPECT_EQ(told, c.toldOld);
        if (!told.empty()) {
            EXPECT_EQ(all.back().header("Authorization"), c.bearer);
        }
        if (told.size() == 2) {
            EXPECT_EQ(all[askedFirst].body, R"({"refresh_token":"refresh-9"})");
        }
        EXPECT_EQ(later->journal().load(key)->phase, journal_phase::kTombstone) << "the old account's content is gone";
    }
}

}  // namespace
}  // namespace quenby
