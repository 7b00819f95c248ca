// The authorised call and the session's tokens against the fake cloud service
// over HTTPS: a session seeded in the fake secret store and the settings file,
// time from a manual clock.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/cloud/CloudTransport.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "CloudAccountTestFixture.h"
#include "support/FakeCloudService.h"
#include "support/FakeSecretStore.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

using testing::FakeCloudService;
using testing::ScriptedReply;

// A manual clock whose readings can be awaited: a caller that has read the
// time has reached a given step.
class WatchedClock final : public Clock {
public:
    Timestamp now() const override {
        {
            std::lock_guard lock(mutex_);
            ++reads_;
        }
        changed_.notify_all();
        return manual.now();
    }
    double uptime() const override { return manual.uptime(); }
    std::size_t reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    bool waitForReads(std::size_t count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return reads_ >= count; });
    }

    ManualClock manual;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::size_t reads_ = 0;
};

// Stands in for the operations of other parts of the service that change the
// session or the endpoint while a call waits.
class TestableAccountService : public CloudAccountService {
public:
    using CloudAccountService::CloudAccountService;

    // A sign-out and a new sign-in on another thread.
    void replaceSession(const CloudCredentials& credentials) {
        Hold hold(*this);
        ++sessionRevision_;
        credentials_ = credentials;
    }
    void setEndpointText(const std::string& endpoint) {
        Hold hold(*this);
        settings_.endpoint = endpoint;
    }
    void setChangingAccess(bool changing) {
        Hold hold(*this);
        changingAccess_ = changing;
    }
};

ScriptedReply refusal(int status, const std::string& code) { return FakeCloudService::failure(status, code); }
ScriptedReply okBody(const std::string& body) { return FakeCloudService::ok(body); }

constexpr int32_t kKeychainLocked = -25308;

class CloudAuthorizedCallTest : public ::testing::Test {
public:
    CloudAuthorizedCallTest() {
        subscription_ = center_.addObserver(notifications::cloudAccountDidChange, [this](const Notification& n) {
            EXPECT_EQ(n.object, CloudAccountService::standardizedPath(root_.path()));
            ++posts;
        });
        const Timestamp now = clock.manual.now();
        session.accessToken = "access-1";
        session.refreshToken = "refresh-1";
        session.accessExpiresAt = now.addingSeconds(900);
        session.refreshExpiresAt = now.addingSeconds(30 * 86400);
        session.userId = Uuid::random();
        session.deviceId = Uuid::random();
        session.accountLabel = "尾号 5678 的账号";
        consent = CloudConsent{Uuid::random(), session.userId, session.deviceId, "privacy-3", "cn-mainland"};
        cloud.on("GET", "v1/me", okBody(R"({"user":"me"})"));
        cloud.on("POST", "v1/auth/refresh", FakeCloudService::tokens("access-2", "refresh-2", 900, 86400));
    }

    // Writes the settings file and the session item, then loads a new service;
    // requests and notifications are counted from here.
    void start(bool withConsent = true) {
        posts = 0;
        baseline_ = cloud.requests().size();
        CloudLocalSettings settings = CloudLocalSettings::fresh();
        settings.mode = ModelExecutionMode::cloud;
        settings.endpoint = endpoint;
        settings.sessionCleared = false;
        if (withConsent) {
            settings.consent = consent;
            settings.verifiedAt = clock.manual.now().addingSeconds(-60).truncatedToSeconds();
        }
        std::filesystem::create_directories(settingsPath().parent_path());
        writeFileAtomically(settingsPath(), Json(settings).dump());
        const std::string item = Json(session).dump();
        secrets.items[sessionKey()] = SecretBytes(item.begin(), item.end());
        CloudAccountSupport support;
        support.secrets = &secrets;
        support.clock = &clock;
        support.notifications = &center_;
        support.http = FakeCloudService::clientPolicy();
        service = std::make_unique<TestableAccountService>(root_.path(), CloudEnvironment{}, std::nullopt, support);
        service->load();
        startRevision = service->currentSessionRevision();
        startGeneration = service->authorizationGuard()->generation();
    }

    std::filesystem::path settingsPath() const { return root_ / "cloud" / "settings.json"; }
    std::pair<std::string, std::string> sessionKey() const {
        return {CloudAccountService::keychainService(CloudAccountService::standardizedPath(root_.path())),
                CloudAccountService::sessionItemName(endpoint)};
    }
    std::optional<CloudCredentials> storedSession() const {
        const auto found = secrets.items.find(sessionKey());
        if (found == secrets.items.end()) return std::nullopt;
        return decodeCloudCredentials(std::string(found->second.begin(), found->second.end()));
    }
    CloudLocalSettings storedSettings() const {
        return json::decodeValue<CloudLocalSettings>(parseJSON(readFile(settingsPath())), {});
    }

    std::string call(const std::string& path = "v1/me", const std::string& method = "GET",
                     const std::optional<std::string>& body = std::nullopt,
                     const std::optional<ModelCommitAuthorization>& authorization = std::nullopt) {
        return outcomeOf([&] { reply = service->api(path, method, body, authorization); });
    }

    // The session is still the seeded one, in memory and in the keychain, and nothing was posted.
    void expectSessionKept() const {
        EXPECT_EQ(service->currentCredentials(), session);
        EXPECT_EQ(storedSession(), session);
        EXPECT_FALSE(storedSettings().sessionCleared);
        EXPECT_EQ(service->currentSessionRevision(), startRevision);
        EXPECT_EQ(posts.load(), 0);
    }
    void expectSignedOut() const {
        EXPECT_EQ(service->currentCredentials(), std::nullopt);
        EXPECT_EQ(storedSession(), std::nullopt);
        EXPECT_TRUE(storedSettings().sessionCleared);
        EXPECT_EQ(storedSettings().consent, std::nullopt);
        EXPECT_EQ(service->currentSessionRevision(), startRevision + 1);
        EXPECT_EQ(posts.load(), 1);
    }

    // The requests of a route since start().
    std::vector<testing::RecordedRequest> sent(const std::string& method, const std::string& path) const {
        const auto all = cloud.requests();
        std::vector<testing::RecordedRequest> found;
        for (std::size_t i = baseline_; i < all.size(); ++i) {
            if (all[i].method == method && all[i].target == "/" + path) found.push_back(all[i]);
        }
        return found;
    }
    std::size_t sentCount(const std::string& method, const std::string& path) const {
        return sent(method, path).size();
    }
    std::size_t refreshes() const { return sentCount("POST", "v1/auth/refresh"); }
    std::vector<std::string> bearers(const std::string& method = "GET", const std::string& path = "v1/me") const {
        std::vector<std::string> tokens;
        for (const auto& request : sent(method, path)) {
            tokens.push_back(request.header("Authorization").value_or("none"));
        }
        return tokens;
    }

    // Runs `call` on another thread and `meanwhile` while the next request of
    // the route waits for its reply; the call's outcome.
    std::string whileHeld(const std::string& method, const std::string& path, const std::function<std::string()>& call,
                          const std::function<void()>& meanwhile) {
        const auto held = cloud.holdNext(method, path);
        std::string outcome;
        std::thread caller([&] { outcome = call(); });
        const bool reached = held->waitUntilReached();
        if (reached) meanwhile();
        held->release();
        caller.join();
        EXPECT_TRUE(reached);
        return outcome;
    }

    ModelCommitAuthorization currentAuthorization() const {
        const auto& guard = service->authorizationGuard();
        guard->adopt("ambrel-cloud:test");
        return ModelCommitAuthorization{guard, guard->generation(), "ambrel-cloud:test", std::nullopt};
    }

    FakeCloudService cloud;
    testing::TempDir root_;
    testing::FakeSecretStore secrets;
    WatchedClock clock;
    NotificationCenter center_;
    NotificationCenter::Subscription subscription_;
    std::atomic<int> posts{0};
    const std::string endpoint = CloudTransport::validated(cloud.endpoint(), false);
    CloudCredentials session;
    CloudConsent consent;
    std::unique_ptr<TestableAccountService> service;
    uint64_t startRevision = 0;
    uint64_t startGeneration = 0;
    Json reply;

private:
    std::size_t baseline_ = 0;
};

TEST_F(CloudAuthorizedCallTest, AValidTokenSendsOneRequestAndNoRefresh) {
    cloud.on("POST", "v1/consents", okBody(R"({"consent_id":"C-1"})"));
    start();
    const std::string body = R"({"workspace_id":"W"})";
    EXPECT_EQ(call("v1/consents", "POST", body), "ok");
    EXPECT_EQ(reply, Json::parse(R"({"consent_id":"C-1"})"));
    const auto sends = sent("POST", "v1/consents");
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(sends[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sends[0].body, body);
    EXPECT_EQ(refreshes(), 0u);
    expectSessionKept();
}

TEST_F(CloudAuthorizedCallTest, A401RotatesOnceAndSendsTheSameRequestAgain) {
    cloud.on("POST", "v1/consents", {refusal(401, "TOKEN_EXPIRED"), okBody(R"({"consent_id":"C-2"})")});
    start();
    clock.manual.advance(5);
    const Timestamp rotatedAt = clock.manual.now();
    const std::string body = R"({"workspace_id":"W"})";

    EXPECT_EQ(call("v1/consents", "POST", body), "ok");
    EXPECT_EQ(reply, Json::parse(R"({"consent_id":"C-2"})"));
    const auto sends = sent("POST", "v1/consents");
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(bearers("POST", "v1/consents"), (std::vector<std::string>{"Bearer access-1", "Bearer access-2"}));
    EXPECT_EQ(sends[1].body, body);

    const auto refresh = sent("POST", "v1/auth/refresh");
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(refresh[0].header("Content-Type"), "application/json");
    EXPECT_EQ(refresh[0].body, R"({"refresh_token":"refresh-1"})");

    CloudCredentials rotated = session;
    rotated.accessToken = "access-2";
    rotated.refreshToken = "refresh-2";
    rotated.accessExpiresAt = rotatedAt.addingSeconds(900);
    rotated.refreshExpiresAt = rotatedAt.addingSeconds(86400);
    EXPECT_EQ(service->currentCredentials(), rotated);
    EXPECT_EQ(storedSession(), rotated);
    // A rotation is no change of session: no revision, no guard step, no notification.
    EXPECT_EQ(service->currentSessionRevision(), startRevision);
    EXPECT_EQ(service->authorizationGuard()->generation(), startGeneration);
    EXPECT_EQ(posts.load(), 0);
}

TEST_F(CloudAuthorizedCallTest, ASecondRefusalSignsOutAndReportsItsCode) {
    struct Case {
        ScriptedReply second;
        std::string outcome;
    };
    const Case cases[] = {
        {refusal(401, "SESSION_REVOKED"), "service:SESSION_REVOKED"},
        {refusal(401, "session-revoked"), "service:SERVICE_UNAVAILABLE"},
        {ScriptedReply::json(401, "<html>no</html>"), "service:SERVICE_UNAVAILABLE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second.body);
        cloud.on("GET", "v1/me", {refusal(401, "TOKEN_EXPIRED"), c.second});
        start();
        EXPECT_EQ(call(), c.outcome);
        EXPECT_EQ(bearers(), (std::vector<std::string>{"Bearer access-1", "Bearer access-2"}));
        EXPECT_EQ(refreshes(), 1u);
        expectSignedOut();
        // Signed out: the next call sends nothing.
        EXPECT_EQ(call(), "signedOut");
        EXPECT_EQ(sentCount("GET", "v1/me"), 2u);
    }
}

TEST_F(CloudAuthorizedCallTest, ARefusedRotationSignsOutAfterOneRequest) {
    for (const int status : {400, 401, 403}) {
        SCOPED_TRACE(status);
        cloud.on("GET", "v1/me", refusal(401, "TOKEN_EXPIRED"));
        cloud.on("POST", "v1/auth/refresh", refusal(status, "INVALID_REFRESH_TOKEN"));
        start();
        EXPECT_EQ(call(), "signedOut");
        EXPECT_EQ(sentCount("GET", "v1/me"), 1u);
        EXPECT_EQ(refreshes(), 1u);
        expectSignedOut();
    }
}

// Waking offline, or a server fault, says nothing about the session: it stays,
// the caller hears what went wrong, and the next call with the service back works.
TEST_F(CloudAuthorizedCallTest, ARotationThatFailsOtherwiseKeepsTheSession) {
    struct Case {
        const char* name;
        bool after401;  // else the token is about to expire
        ScriptedReply refresh;
        std::optional<int32_t> keychainWrite;
        std::string outcome;
    };
    const Case cases[] = {
        {"offline", false, FakeCloudService::dropped(), std::nullopt, "transport"},
        {"offline after a 401", true, FakeCloudService::dropped(), std::nullopt, "transport"},
        {"server fault", false, refusal(500, "INTERNAL"), std::nullopt, "service:INTERNAL"},
        {"rate limit after a 401", true, refusal(429, "RATE_LIMITED"), std::nullopt, "service:RATE_LIMITED"},
        {"reply without tokens", false, okBody(R"({"access_token":"a"})"), std::nullopt, "decoding"},
        {"reply not JSON", true, okBody("<html>"), std::nullopt, "decoding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.after401) {
            cloud.on("GET", "v1/me", {refusal(401, "TOKEN_EXPIRED"), okBody("{}")});
        } else {
            session.accessExpiresAt = clock.manual.now().addingSeconds(10);
            cloud.on("GET", "v1/me", okBody("{}"));
        }
        cloud.on("POST", "v1/auth/refresh", c.refresh);
        start();
        secrets.writeFailure = c.keychainWrite;
        EXPECT_EQ(call(), c.outcome);
        EXPECT_EQ(sentCount("GET", "v1/me"), c.after401 ? 1u : 0u);
        // A connection closed without a reply may be tried once more by the HTTP client.
        if (c.refresh.closeAfterRequest) {
            EXPECT_GE(refreshes(), 1u);
        } else {
            EXPECT_EQ(refreshes(), 1u);
        }
        expectSessionKept();

        secrets.writeFailure.reset();
        if (c.after401) cloud.on("GET", "v1/me", {refusal(401, "TOKEN_EXPIRED"), okBody("{}")});
        cloud.on("POST", "v1/auth/refresh", FakeCloudService::tokens("access-3", "refresh-3"));
        EXPECT_EQ(call(), "ok");
        EXPECT_EQ(service->currentCredentials()->accessToken, "access-3");
        EXPECT_EQ(bearers().back(), "Bearer access-3");
        session.accessExpiresAt = clock.manual.now().addingSeconds(900);
    }
}

// The old refresh token is spent once the service rotated it: a keychain that
// refuses the new tokens is reported, and the session goes on with them in memory.
TEST_F(CloudAuthorizedCallTest, NewTokensTheKeychainRefusesAreKeptForTheSession) {
    session.accessExpiresAt = clock.manual.now().addingSeconds(10);
    cloud.on("GET", "v1/me", okBody("{}"));
    start();
    secrets.writeFailure = kKeychainLocked;
    EXPECT_EQ(call(), "keychain:-25308");
    EXPECT_EQ(refreshes(), 1u);
    ASSERT_TRUE(service->currentCredentials());
    EXPECT_EQ(service->currentCredentials()->accessToken, "access-2");
    EXPECT_EQ(service->currentCredentials()->refreshToken, "refresh-2");
    EXPECT_EQ(storedSession(), session) << "the keychain still holds what it held";

    // The next calls use the new access token; the spent refresh token is never sent again.
    EXPECT_EQ(call(), "ok");
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_EQ(bearers().back(), "Bearer access-2");
    clock.manual.advance(900);
    cloud.on("POST", "v1/auth/refresh", FakeCloudService::tokens("access-3", "refresh-3"));
    EXPECT_EQ(call(), "keychain:-25308");
    const auto rotations = sent("POST", "v1/auth/refresh");
    ASSERT_EQ(rotations.size(), 2u);
    EXPECT_EQ(Json::parse(rotations[1].body).at("refresh_token"), "refresh-2");
}

// Lifetimes the service sends are taken as they come, up to a date that the
// clock's arithmetic holds: none overflows, however large.
TEST_F(CloudAuthorizedCallTest, TokenLifetimesSaturateInsteadOfOverflowing) {
    const Timestamp distantFuture = Timestamp::fromReferenceSeconds(63'113'904'000.0);
    const struct {
        int64_t lifetime;
        std::optional<Timestamp> expiry;  // absent: the distant future
    } cases[] = {
        {900, clock.manual.now().addingSeconds(900)},
        {0, clock.manual.now()},
        {-5, clock.manual.now()},
        {9'223'372'036'854, std::nullopt},
        {INT64_MAX, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lifetime);
        EXPECT_EQ(cloudTokenExpiry(clock.manual.now(), c.lifetime), c.expiry.value_or(distantFuture));
    }

    session.accessExpiresAt = clock.manual.now().addingSeconds(10);
    cloud.on("GET", "v1/me", okBody("{}"));
    cloud.on("POST", "v1/auth/refresh",
             FakeCloudService::tokens("access-2", "refresh-2", 9'223'372'036'854, INT64_MAX));
    start();
    EXPECT_EQ(call(), "ok");
    ASSERT_TRUE(service->currentCredentials());
    EXPECT_EQ(service->currentCredentials()->accessExpiresAt, distantFuture);
    EXPECT_EQ(service->currentCredentials()->refreshExpiresAt, distantFuture);
    EXPECT_EQ(storedSession()->accessExpiresAt, distantFuture);
}

// What the first reply decides: the reply itself, an error passed on without a
// retry, the consent cleared for a consent code, or one rotation after a 401.
TEST_F(CloudAuthorizedCallTest, RepliesAndRefusalsOfTheFirstAttempt) {
    struct Case {
        const char* name;
        std::vector<ScriptedReply> replies;
        bool consentStored;
        std::string outcome;
        std::size_t requests;
        bool consentCleared;
    };
    const Case cases[] = {
        {"success", {okBody(R"({"user":"me"})")}, true, "ok", 1, false},
        {"network failure", {FakeCloudService::dropped()}, true, "transport", 1, false},
        {"success that is not JSON", {okBody("<html>")}, true, "decoding", 1, false},
        {"consent required", {refusal(403, "CONSENT_REQUIRED")}, true, "service:CONSENT_REQUIRED", 1, true},
        {"consent outdated", {refusal(409, "CONSENT_VERSION_MISMATCH")}, true, "service:CONSENT_VERSION_MISMATCH",
         1, true},
        {"consent code without a stored consent", {refusal(403, "CONSENT_REQUIRED")}, false,
         "service:CONSENT_REQUIRED", 1, true},
        {"other refusal", {refusal(402, "QUOTA_EXHAUSTED")}, true, "service:QUOTA_EXHAUSTED", 1, false},
        {"refusal without a code", {ScriptedReply::json(503, "")}, true, "service:SERVICE_UNAVAILABLE", 1, false},
        {"consent code on a first 401", {refusal(401, "CONSENT_REQUIRED"), okBody("{}")}, true, "ok", 2, false},
        {"consent code after a 401", {refusal(401, "TOKEN_EXPIRED"), refusal(403, "CONSENT_REQUIRED")}, true,
         "service:CONSENT_REQUIRED", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.on("GET", "v1/me", c.replies);
        start(c.consentStored);
        EXPECT_EQ(call(), c.outcome);
        EXPECT_EQ(sentCount("GET", "v1/me"), c.requests);
        EXPECT_EQ(refreshes(), c.requests - 1);
        const CloudLocalSettings stored = storedSettings();
        if (c.consentCleared) {
            EXPECT_EQ(stored.consent, std::nullopt);
            EXPECT_EQ(stored.verifiedAt, std::nullopt);
            EXPECT_EQ(service->currentSettings().consent, std::nullopt);
            EXPECT_GT(service->authorizationGuard()->generation(), startGeneration);
            EXPECT_EQ(service->authorizationGuard()->identity(), std::nullopt);
            EXPECT_EQ(posts.load(), 1);
        } else {
            EXPECT_EQ(stored.consent, c.consentStored ? std::optional(consent) : std::nullopt);
            EXPECT_NE(stored.verifiedAt, std::nullopt);
            EXPECT_EQ(service->authorizationGuard()->generation(), startGeneration);
            EXPECT_EQ(posts.load(), 0);
        }
        EXPECT_NE(service->currentCredentials(), std::nullopt);
    }
}

TEST_F(CloudAuthorizedCallTest, ConsentRefusalReadsAsTheConsentMessage) {
    cloud.on("GET", "v1/me", refusal(403, "CONSENT_REQUIRED"));
    start();
    try {
        service->api("v1/me", "GET", std::nullopt, std::nullopt);
        ADD_FAILURE() << "no error";
    } catch (const CloudServiceError& error) {
        EXPECT_EQ(error.description(), "云端内容授权需要重新确认。");
    }
}

TEST_F(CloudAuthorizedCallTest, AConsentRefusalThatCannotBeSavedReportsTheFileError) {
    cloud.on("GET", "v1/me", refusal(403, "CONSENT_REQUIRED"));
    start();
    // A folder where the settings file goes: the atomic replacement fails.
    std::filesystem::remove(settingsPath());
    std::filesystem::create_directory(settingsPath());
    EXPECT_EQ(call(), "file");
    EXPECT_EQ(service->currentSettings().consent, std::nullopt);
    EXPECT_EQ(service->authorizationGuard()->generation(), startGeneration + 1);
    EXPECT_EQ(posts.load(), 0);
}

TEST_F(CloudAuthorizedCallTest, TokensAreHandedOutUntil30SecondsBeforeExpiry) {
    struct Case {
        double accessLeft;
        std::optional<std::string> replacing;
        std::string token;  // what accessToken hands out; empty: signed out
        std::size_t refreshes;
    };
    const Case cases[] = {
        {31, std::nullopt, "access-1", 0},
        {30.5, std::nullopt, "access-1", 0},
        {30, std::nullopt, "access-2", 1},
        {-5, std::nullopt, "access-2", 1},
        // The server refused this very token: rotate though it looks valid.
        {900, "access-1", "access-2", 1},
        // Another call has replaced the refused token already.
        {900, "access-0", "access-1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accessLeft);
        session.accessExpiresAt = clock.manual.now().addingSeconds(c.accessLeft);
        start();
        std::string token;
        EXPECT_EQ(outcomeOf([&] { token = service->accessToken(c.replacing); }), "ok");
        EXPECT_EQ(token, c.token);
        EXPECT_EQ(refreshes(), c.refreshes);
    }
}

TEST_F(CloudAuthorizedCallTest, ARefreshTokenExpiringNowSignsOut) {
    session.refreshExpiresAt = clock.manual.now();
    start();
    EXPECT_EQ(call(), "signedOut");
    EXPECT_TRUE(cloud.requests().empty());
    expectSignedOut();
}

TEST_F(CloudAuthorizedCallTest, TwoCallersShareOneRotation) {
    session.accessExpiresAt = clock.manual.now().addingSeconds(10);
    start();
    const auto refresh = cloud.holdNext("POST", "v1/auth/refresh");
    std::string first;
    std::string second;
    std::thread a([&] { first = outcomeOf([&] { service->api("v1/me", "GET", std::nullopt, std::nullopt); }); });
    ASSERT_TRUE(refresh->waitUntilReached());
    // Once the second caller has read the time it is on its way to the
    // rotation in flight, under the service's lock; the rotation cannot end
    // before it waits.
    const std::size_t reads = clock.reads();
    std::thread b([&] { second = outcomeOf([&] { service->api("v1/me", "GET", std::nullopt, std::nullopt); }); });
    EXPECT_TRUE(clock.waitForReads(reads + 1));
    refresh->release();
    a.join();
    b.join();
    EXPECT_EQ(first, "ok");
    EXPECT_EQ(second, "ok");
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_EQ(bearers(), (std::vector<std::string>{"Bearer access-2", "Bearer access-2"}));
}

TEST_F(CloudAuthorizedCallTest, NothingIsSentForAStaleStartingPoint) {
    struct Case {
        const char* name;
        std::function<void(CloudAuthorizedCallTest&)> before;
        bool withAuthorization;
        std::string outcome;
    };
    const Case cases[] = {
        {"logout running", [](auto& t) { t.service->setChangingAccess(true); }, false, "authorizationChanged"},
        {"authorisation already stale", [](auto& t) { t.service->invalidateForUserAction(); }, true,
         "authorizationChanged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A token about to expire: even the token fetch would send a refresh.
        session.accessExpiresAt = clock.manual.now().addingSeconds(10);
        start();
        const auto authorization = c.withAuthorization ? std::optional(currentAuthorization()) : std::nullopt;
        c.before(*this);
        EXPECT_EQ(call("v1/me", "GET", std::nullopt, authorization), c.outcome);
        EXPECT_EQ(sentCount("GET", "v1/me"), 0u);
    }
}

TEST_F(CloudAuthorizedCallTest, WithoutAnEndpointNothingIsFetched) {
    start();
    TestableAccountService fresh(root_.path(), CloudEnvironment{}, std::nullopt,
                                 CloudAccountSupport{&secrets, &clock, &center_, FakeCloudService::clientPolicy()});
    const int reads = secrets.reads;
    // Never loaded: the endpoint in the file is not known yet.
    EXPECT_EQ(outcomeOf([&] { fresh.api("v1/me", "GET", std::nullopt, std::nullopt); }), "notConfigured");
    EXPECT_EQ(secrets.reads, reads);
    EXPECT_TRUE(cloud.requests().empty());
}

// Something changes while the first request waits for its reply (a 401): the
// retry is not sent when the session, the endpoint or the authorisation moved on.
TEST_F(CloudAuthorizedCallTest, NothingMoreIsSentWhenTheStateMovesOnDuringAWait) {
    struct Case {
        const char* name;
        std::function<void(CloudAuthorizedCallTest&)> during;
        std::string outcome;
        std::size_t refreshes;
    };
    const Case cases[] = {
        {"signed in again",
         [](auto& t) {
             CloudCredentials other = t.session;
             other.accessToken = "other-access";
             other.refreshToken = "other-refresh";
             t.service->replaceSession(other);
         },
         "authorizationChanged", 0},
        // The same server written without the final slash: other text, another session item.
        {"endpoint text changed", [](auto& t) { t.service->setEndpointText(t.cloud.endpoint()); },
         "authorizationChanged", 1},
        {"authorisation gone stale", [](auto& t) { t.service->invalidateForUserAction(); }, "authorizationChanged",
         1},
        {"logout started", [](auto& t) { t.service->setChangingAccess(true); }, "authorizationChanged", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.on("GET", "v1/me", {refusal(401, "TOKEN_EXPIRED"), okBody("{}")});
        start();
        const auto authorization = currentAuthorization();
        const std::string outcome = whileHeld(
            "GET", "v1/me", [&] { return call("v1/me", "GET", std::nullopt, authorization); },
            [&] { c.during(*this); });
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(sentCount("GET", "v1/me"), 1u);
        EXPECT_EQ(refreshes(), c.refreshes);
    }
}

TEST_F(CloudAuthorizedCallTest, AReplyArrivingAfterTheAuthorisationWentStaleIsReturned) {
    start();
    const auto authorization = currentAuthorization();
    const std::string outcome = whileHeld(
        "GET", "v1/me", [&] { return call("v1/me", "GET", std::nullopt, authorization); },
        [&] { service->invalidateForUserAction(); });
    EXPECT_EQ(outcome, "ok");
    EXPECT_EQ(reply, Json::parse(R"({"user":"me"})"));
}

TEST_F(CloudAuthorizedCallTest, ALocalSignOutDuringARotationIsNotRepeated) {
    session.accessExpiresAt = clock.manual.now().addingSeconds(10);
    start();
    const std::string outcome = whileHeld("POST", "v1/auth/refresh", [&] { return call(); }, [&] {
        service->dropLocalSession();
        EXPECT_EQ(posts.load(), 1);
    });
    EXPECT_EQ(outcome, "signedOut");
    EXPECT_EQ(sentCount("GET", "v1/me"), 0u);
    // Its tokens belong to the session that is gone: not stored, no second sign-out.
    expectSignedOut();
}

}  // namespace
}  // namespace quenby
