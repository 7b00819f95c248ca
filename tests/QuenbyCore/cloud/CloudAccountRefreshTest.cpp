// Account refresh and the binding of a cloud model call against the fake
// cloud service.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CloudAccountTestFixture.h"

namespace quenby {
namespace {

using testing::capabilitiesBody;
using testing::FakeCloudService;

class CloudAccountRefreshTest : public CloudAccountFixture {};

TEST_F(CloudAccountRefreshTest, SignedOutSendsNothingAndPostsOnce) {
    start({.signedIn = false, .withConsent = false, .verified = false});
    EXPECT_EQ(outcomeOf([&] { service->refreshAccount(); }), "ok");
    EXPECT_EQ(sentTotal(), 0u);
    EXPECT_EQ(posts.load(), 1);
    EXPECT_EQ(service->currentCapabilities(), std::nullopt);
}

TEST_F(CloudAccountRefreshTest, ARefreshKeepsBothRepliesInstallsTheIdentityAndPostsOnce) {
    start();
    EXPECT_EQ(service->authorizationGuard()->identity(), std::nullopt);
    ASSERT_EQ(outcomeOf([&] { service->refreshAccount(); }), "ok");
    EXPECT_EQ(sentCount("GET", "v1/service-capabilities"), 1u);
    EXPECT_EQ(sentCount("GET", "v1/me"), 1u);
    EXPECT_EQ(sent("GET", "v1/me").at(0).header("Authorization"), "Bearer access-1");
    ASSERT_TRUE(service->currentCapabilities());
    EXPECT_EQ(service->currentCapabilities()->privacyVersion, "privacy-3");
    ASSERT_TRUE(service->currentMe());
    EXPECT_EQ(service->currentMe()->userId, user);
    EXPECT_EQ(service->authorizationGuard()->identity(), service->identity());
    EXPECT_TRUE(service->identity());
    EXPECT_EQ(posts.load(), 1);
    // Nothing but the guard changes on disk.
    EXPECT_EQ(storedSettings().consent, consent);
}

// A consent is dropped when the service publishes another privacy version or
// scope; another destination alone does not drop it here.
TEST_F(CloudAccountRefreshTest, AConsentIsDroppedOnlyForANewPrivacyVersionOrScope) {
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        bool dropped;
    };
    const std::vector<Case> cases = {
        {"new privacy version", "privacy_version", "privacy-4", true},
        {"new scope", "inference_scope", "china-elastic", true},
        {"new destination", "destination", "somewhere-else", false},
        {"new model", "model", "qwen-max", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json published = capabilitiesBody();
        published[c.key] = c.value;
        publish(published);
        start();
        ASSERT_EQ(outcomeOf([&] { service->refreshAccount(); }), "ok");
        EXPECT_EQ(posts.load(), 1);
        if (c.dropped) {
            EXPECT_EQ(service->currentSettings().consent, std::nullopt);
            EXPECT_EQ(service->currentSettings().verifiedAt, std::nullopt);
            EXPECT_EQ(storedSettings().consent, std::nullopt);
            EXPECT_EQ(storedSettings().verifiedAt, std::nullopt);
            EXPECT_GT(service->authorizationGuard()->generation(), startGeneration);
            EXPECT_EQ(service->authorizationGuard()->identity(), std::nullopt);
            EXPECT_EQ(outcomeOf([&] { service->binding(false); }), "consentRequired");
        } else {
            EXPECT_EQ(storedSettings().consent, consent);
            EXPECT_TRUE(storedSettings().verifiedAt);
        }
    }
}

TEST_F(CloudAccountRefreshTest, ADevelopmentOnlyServiceIsStoredAndPostedButRefusedUnlessDevelopmentIsAllowed) {
    Json published = capabilitiesBody();
    published["development_only"] = true;
    publish(published);
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        start({.developmentAllowed = allowed});
        EXPECT_EQ(outcomeOf([&] { service->refreshAccount(); }), allowed ? "ok" : "service:DEVELOPMENT_ONLY");
        ASSERT_TRUE(service->currentCapabilities());
        EXPECT_TRUE(service->currentCapabilities()->developmentOnly);
        EXPECT_TRUE(service->currentMe());
        EXPECT_EQ(posts.load(), 1);
        EXPECT_EQ(service->snapshot().capabilities, service->currentCapabilities());
        EXPECT_EQ(outcomeOf([&] { service->binding(true); }), allowed ? "ok" : "consentRequired");
    }
}

TEST_F(CloudAccountRefreshTest, ASignOutDuringTheAccountRequestStoresNothing) {
    start();
    const std::string outcome = whileHeld(
        "GET", "v1/me", [&] { service->refreshAccount(); }, [&] { service->dropLocalSession(); });
    EXPECT_EQ(outcome, "authorizationChanged");
    EXPECT_EQ(service->currentCapabilities(), std::nullopt);
    EXPECT_EQ(service->currentMe(), std::nullopt);
    EXPECT_EQ(service->authorizationGuard()->identity(), std::nullopt);
    // The sign-out's own post only.
    EXPECT_EQ(posts.load(), 1);
}

TEST_F(CloudAccountRefreshTest, AFailedRequestOrAnotherAccountChangesNothing) {
    start();
    ASSERT_EQ(outcomeOf([&] { service->refreshAccount(); }), "ok");
    const auto capabilities = service->currentCapabilities();
    const auto me = service->currentMe();
    const auto identity = service->authorizationGuard()->identity();
    const uint64_t generation = service->authorizationGuard()->generation();

    struct Case {
        const char* name;
        std::function<void()> serve;
        const char* outcome;
    };
    Json changed = capabilitiesBody();
    changed["privacy_version"] = "privacy-9";
    const std::vector<Case> cases = {
        {"capabilities refused",
         [&] { cloud.on("GET", "v1/service-capabilities", FakeCloudService::failure(503, "MAINTENANCE")); },
         "service:MAINTENANCE"},
        {"account unreachable",
         [&] {
             publish(changed);
             cloud.on("GET", "v1/me", FakeCloudService::dropped());
         },
         "transport"},
        {"another device",
         [&] {
             publish(changed);
             cloud.on("GET", "v1/me", FakeCloudService::ok(testing::meBody(user, Uuid::random()).dump()));
         },
         "authorizationChanged"},
        {"another user",
         [&] {
             publish(changed);
             cloud.on("GET", "v1/me", FakeCloudService::ok(testing::meBody(Uuid::random(), device).dump()));
         },
         "authorizationChanged"},
        {"unreadable capabilities",
         [&] { cloud.on("GET", "v1/service-capabilities", FakeCloudService::ok(R"({"privacy_version":"x"})")); },
         "decoding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.serve();
        resetCounts();
        EXPECT_EQ(outcomeOf([&] { service->refreshAccount(); }), c.outcome);
        EXPECT_EQ(service->currentCapabilities(), capabilities);
        EXPECT_EQ(service->currentMe(), me);
        EXPECT_EQ(service->currentSettings().consent, consent);
        EXPECT_EQ(storedSettings().consent, consent);
        EXPECT_EQ(service->authorizationGuard()->identity(), identity);
        EXPECT_EQ(service->authorizationGuard()->generation(), generation);
        EXPECT_EQ(posts.load(), 0);
        testing::serveAccount(cloud, user, device);
    }
}

TEST_F(CloudAccountRefreshTest, InLocalModeBothRequestsAreSentAndKeptWithoutAnIdentity) {
    start({.mode = ModelExecutionMode::local});
    ASSERT_EQ(outcomeOf([&] { service->refreshAccount(); }), "ok");
    EXPECT_EQ(sentTotal(), 2u);
    EXPECT_TRUE(service->currentCapabilities());
    EXPECT_TRUE(service->currentMe());
    EXPECT_EQ(service->authorizationGuard()->identity(), std::nullopt);
    EXPECT_EQ(outcomeOf([&] { service->binding(false); }), "consentRequired");
}

TEST_F(CloudAccountRefreshTest, TheBindingCarriesTheAccountAndTheCurrentGuard) {
    start();
    ASSERT_EQ(outcomeOf([&] { service->refreshAccount(); }), "ok");
    resetCounts();
    CloudBinding binding;
    ASSERT_EQ(outcomeOf([&] { binding = service->binding(true); }), "ok");
    EXPECT_EQ(binding.userId, user.string());
    EXPECT_EQ(binding.deviceId, device.string());
    EXPECT_EQ(binding.workspaceId, workspace.string());
    EXPECT_EQ(binding.consent, consent.id.string());
    EXPECT_EQ(binding.maximumPromptBytes, 4096);
    EXPECT_EQ(binding.authorization.guardOwner, service->authorizationGuard());
    EXPECT_EQ(binding.authorization.generation, service->authorizationGuard()->generation());
    EXPECT_EQ(binding.authorization.identity, service->identity());
    EXPECT_EQ(binding.authorization.resultKey, std::nullopt);
    EXPECT_NO_THROW(binding.authorization.check());
    EXPECT_EQ(binding.destinationID(), cloudDestinationID(user.string(), device.string()));
    // It sends nothing, posts nothing and changes nothing.
    EXPECT_EQ(sentTotal(), 0u);
    EXPECT_EQ(posts.load(), 0);
    EXPECT_EQ(service->authorizationGuard()->generation(), startGeneration);
    // The provider refreshes first, then carries the same binding and names its destination.
    std::unique_ptr<CloudModelProvider> provider;
    ASSERT_EQ(outcomeOf([&] { provider = service->provider(); }), "ok");
    EXPECT_GT(sentTotal(), 0u);
    EXPECT_EQ(provider->binding(), binding);
    EXPECT_EQ(provider->destinationID(), "ambrel-cloud:" + user.string() + ":" + device.string());
    // A later user action makes it stale.
    service->invalidateForUserAction();
    EXPECT_THROW(binding.authorization.check(), CloudServiceError);
}

// Each row breaks some conditions; the first check in the binding's order wins.
TEST_F(CloudAccountRefreshTest, TheBindingRefusesInItsOrder) {
    struct Case {
        const char* name;
        bool verified = true;
        bool withConsent = true;
        ModelExecutionMode mode = ModelExecutionMode::cloud;
        int64_t units = 100;
        const char* unitStatus = "active";
        bool dispatchEnabled = true;
        bool workerAvailable = true;
        bool changingAccess = false;
        bool userAction = false;
        bool requireVerified = true;
        const char* outcome = "ok";
    };
    const std::vector<Case> cases = {
        {.name = "ready"},
        {.name = "unverified, probe binding", .verified = false, .requireVerified = false},
        {.name = "unverified", .verified = false, .outcome = "service:MODEL_NOT_VERIFIED"},
        {.name = "no units, verified", .units = 0, .outcome = "service:QUOTA_EXHAUSTED"},
        {.name = "no units, unverified", .verified = false, .units = 0, .outcome = "service:QUOTA_EXHAUSTED"},
        {.name = "no units, probe binding",
         .verified = false,
         .units = 0,
         .requireVerified = false,
         .outcome = "service:QUOTA_EXHAUSTED"},
        {.name = "units of an expired grant", .unitStatus = "expired", .outcome = "service:QUOTA_EXHAUSTED"},
        {.name = "worker unavailable before units and verification",
         .verified = false,
         .units = 0,
         .workerAvailable = false,
         .outcome = "service:MODEL_SERVICE_PAUSED"},
        {.name = "dispatch disabled", .dispatchEnabled = false, .outcome = "service:MODEL_SERVICE_PAUSED"},
        {.name = "no consent before a paused service",
         .withConsent = false,
         .workerAvailable = false,
         .outcome = "consentRequired"},
        {.name = "local mode", .mode = ModelExecutionMode::local, .outcome = "consentRequired"},
        {.name = "access changing before local mode",
         .mode = ModelExecutionMode::local,
         .changingAccess = true,
         .outcome = "authorizationChanged"},
        {.name = "guard cleared by a user action", .userAction = true, .outcome = "authorizationChanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json published = capabilitiesBody();
        published["dispatch_enabled"] = c.dispatchEnabled;
        published["worker_available"] = c.workerAvailable;
        publish(published);
        Json me = testing::meBody(user, device);
        me["entitlements"] = Json::array({testing::entitlementBody(c.units, c.unitStatus)});
        cloud.on("GET", "v1/me", FakeCloudService::ok(me.dump()));
        start({.withConsent = c.withConsent, .verified = c.verified, .mode = c.mode});
        ASSERT_EQ(outcomeOf([&] { service->refreshAccount(); }), "ok");
        if (c.changingAccess) service->setChangingAccess(true);
        if (c.userAction) service->invalidateForUserAction();
        EXPECT_EQ(outcomeOf([&] { service->binding(c.requireVerified); }), c.outcome);
    }
}

TEST_F(CloudAccountRefreshTest, WithoutARefreshThereIsNoBinding) {
    start();
    EXPECT_EQ(outcomeOf([&] { service->binding(false); }), "consentRequired");
}

}  // namespace
}  // namespace quenby
