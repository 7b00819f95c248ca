// Granting and withdrawing consent, and the connection check's probe, against
// the fake cloud service.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CloudAccountTestFixture.h"
#include "QuenbyCore/agents/ModelRequest.h"
#include "QuenbyCore/cloud/CloudAccountConstants.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "support/FakeCloudServiceJobs.h"

namespace quenby {
namespace {

using testing::capabilitiesBody;
using testing::FakeCloudService;

CloudCapabilities capabilitiesOf(const Json& body) {
    return json::decodeValue<CloudCapabilities>(body, {});
}

class CloudAccountConsentTest : public CloudAccountFixture {
public:
    std::string authorize(const CloudCapabilities& reviewed) {
        return outcomeOf([&] { service->authorize(reviewed); });
    }
    std::string consentPath() const { return "v1/workspaces/" + workspace.string() + "/consent"; }
};

TEST_F(CloudAccountConsentTest, SignedOutTheConsentIsRefusedWithoutARequest) {
    start({.signedIn = false, .withConsent = false, .verified = false});
    EXPECT_EQ(authorize(capabilitiesOf(capabilitiesBody())), "service:CONSENT_VERSION_MISMATCH");
    EXPECT_EQ(sentTotal(), 0u);
    EXPECT_EQ(posts.load(), 1);  // the refresh's
}

TEST_F(CloudAccountConsentTest, AGrantStoresTheConsentOfTheSessionAndInstallsItsIdentity) {
    start({.withConsent = false, .verified = true});
    const Uuid granted = Uuid::random();
    cloud.on("POST", "v1/consents", testing::consentGrantedReply(granted));
    ASSERT_EQ(authorize(capabilitiesOf(capabilitiesBody())), "ok");

    const auto posted = sent("POST", "v1/consents");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(Json::parse(posted[0].body), (Json{{"workspace_id", workspace.string()},
                                                 {"privacy_version", "privacy-3"},
                                                 {"inference_scope", "cn-mainland"}}));
    const CloudConsent expected{granted, user, device, "privacy-3", "cn-mainland"};
    EXPECT_EQ(service->currentSettings().consent, expected);
    EXPECT_EQ(storedSettings().consent, expected);
    // A new consent has to be verified again.
    EXPECT_EQ(storedSettings().verifiedAt, std::nullopt);
    EXPECT_TRUE(service->identity());
    EXPECT_EQ(service->authorizationGuard()->identity(), service->identity());
    EXPECT_EQ(posts.load(), 2);  // the refresh's and the grant's
    EXPECT_EQ(outcomeOf([&] { service->binding(true); }), "service:MODEL_NOT_VERIFIED");
    EXPECT_EQ(outcomeOf([&] { service->binding(false); }), "ok");
}

// The user has to have reviewed exactly what the service publishes, for a
// place content may go, in cloud mode.
TEST_F(CloudAccountConsentTest, AnyDifferenceFromWhatWasReviewedIsRefusedWithoutARequest) {
    struct Case {
        const char* name;
        Json reviewed;
        Json published;
        bool developmentAllowed = false;
        ModelExecutionMode mode = ModelExecutionMode::cloud;
        const char* outcome;
    };
    auto with = [](const char* key, Json value) {
        Json body = capabilitiesBody();
        body[key] = std::move(value);
        return body;
    };
    const std::vector<Case> cases = {
        {"only the prompt limit differs", with("max_prompt_utf8_bytes", 4095), capabilitiesBody(), false,
         ModelExecutionMode::cloud, "service:CONSENT_VERSION_MISMATCH"},
        {"terms address added", with("terms_url", "https://example.test/terms"), capabilitiesBody(), false,
         ModelExecutionMode::cloud, "service:CONSENT_VERSION_MISMATCH"},
        {"local mode", capabilitiesBody(), capabilitiesBody(), false, ModelExecutionMode::local,
         "service:CONSENT_VERSION_MISMATCH"},
        {"development scope without development", with("inference_scope", "local-stub"),
         with("inference_scope", "local-stub"), false, ModelExecutionMode::cloud, "service:CONSENT_VERSION_MISMATCH"},
        {"development scope in development", with("inference_scope", "local-stub"),
         with("inference_scope", "local-stub"), true, ModelExecutionMode::cloud, "ok"},
        {"development destination without development", with("destination", "local-stub"),
         with("destination", "local-stub"), false, ModelExecutionMode::cloud, "service:CONSENT_VERSION_MISMATCH"},
        {"development destination in development", with("destination", "local-stub"), with("destination", "local-stub"),
         true, ModelExecutionMode::cloud, "ok"},
        {"unknown scope", with("inference_scope", "eu-west"), with("inference_scope", "eu-west"), true,
         ModelExecutionMode::cloud, "service:CONSENT_VERSION_MISMATCH"},
    };
    cloud.on("POST", "v1/consents", testing::consentGrantedReply(Uuid::random()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.published);
        start({.withConsent = false, .verified = false, .developmentAllowed = c.developmentAllowed, .mode = c.mode});
        EXPECT_EQ(authorize(capabilitiesOf(c.reviewed)), c.outcome);
        EXPECT_EQ(sentCount("POST", "v1/consents"), std::string(c.outcome) == "ok" ? 1u : 0u);
        if (std::string(c.outcome) != "ok") {
            EXPECT_EQ(storedSettings().consent, std::nullopt);
        }
    }
}

TEST_F(CloudAccountConsentTest, AGrantArrivingAfterASignOutIsNotStored) {
    start({.withConsent = false, .verified = false});
    cloud.on("POST", "v1/consents", testing::consentGrantedReply(Uuid::random()));
    const std::string outcome = whileHeld(
        "POST", "v1/consents", [&] { service->authorize(capabilitiesOf(capabilitiesBody())); },
        [&] { service->dropLocalSession(); });
    EXPECT_EQ(outcome, "authorizationChanged");
    EXPECT_EQ(service->currentSettings().consent, std::nullopt);
    EXPECT_EQ(storedSettings().consent, std::nullopt);
    EXPECT_EQ(service->authorizationGuard()->identity(), std::nullopt);
}

TEST_F(CloudAccountConsentTest, RevokingWithdrawsLocallyClearsTheUsersContentAndTellsTheServer) {
    start();
    const CloudJournalRecord record = recordWithContent();
    const CloudBinding binding = service->binding(true);
    const std::stop_token running = service->addRunningCall();
    cloud.on("DELETE", consentPath(), testing::consentRevokedReply());

    ASSERT_EQ(outcomeOf([&] { service->revokeContent(); }), "ok");
    EXPECT_TRUE(running.stop_requested());
    EXPECT_GT(service->authorizationGuard()->generation(), startGeneration);
    EXPECT_THROW(binding.authorization.check(), CloudServiceError);
    EXPECT_EQ(storedSettings().consent, std::nullopt);
    EXPECT_EQ(storedSettings().verifiedAt, std::nullopt);
    EXPECT_EQ(service->journal().load(record.key)->prompt, std::nullopt);
    EXPECT_EQ(sentCount("DELETE", consentPath()), 1u);
    EXPECT_EQ(posts.load(), 1);
    EXPECT_EQ(outcomeOf([&] { service->binding(false); }), "consentRequired");
}

TEST_F(CloudAccountConsentTest, ARevocationTheServerMissesIsStillInForceHere) {
    for (const auto& [name, reply, outcome] : std::vector<std::tuple<std::string, testing::ScriptedReply, std::string>>{
             {"unreachable", FakeCloudService::dropped(), "transport"},
             {"refused", FakeCloudService::failure(500, "INTERNAL"), "service:INTERNAL"},
             {"not an answer", FakeCloudService::ok(R"({"ok":true})"), "decoding"}}) {
        SCOPED_TRACE(name);
        start();
        cloud.on("DELETE", consentPath(), reply);
        EXPECT_EQ(outcomeOf([&] { service->revokeContent(); }), outcome);
        EXPECT_EQ(service->currentSettings().consent, std::nullopt);
        EXPECT_EQ(storedSettings().consent, std::nullopt);
        EXPECT_EQ(posts.load(), 1);
    }
}

class CloudConnectionCheckTest : public CloudAccountFixture {
public:
    // Scripts the probe's job to answer `text` at once; the job's identifier.
    std::string scriptProbe(const std::string& text) {
        const CloudBinding binding = service->binding(false);
        ModelRequest probe;
        probe.purpose = ModelPurpose::syntheticProbe;
        probe.operationID = "connection-check:" + text::asciiLowercased(binding.consent);
        probe.sourceVersion = text::asciiLowercased(workspace.string());
        probe.prompt = "Reply with the single word OK. This is a synthetic connection check with no user data.";
        probe.promptVersion = "synthetic.v1";
        const CloudJournalRecord record = service->journal().prepare(probe, binding);
        testing::FakeModelJob job;
        job.jobId = Uuid::random().string();
        job.intentId = record.intentId.string();
        job.sourceVersion = record.sourceVersion;
        testing::scriptModelJob(cloud, {job.succeeded(text)});
        testing::scriptAcknowledgements(cloud, job.jobId, {true});
        return job.jobId;
    }
    std::vector<std::string> applyStatuses(const std::string& jobId) const {
        std::vector<std::string> statuses;
        for (const auto& request : sent("POST", testing::modelJobAckPath(jobId)))
            statuses.push_back(Json::parse(request.body).at("apply_status").get<std::string>());
        return statuses;
    }
};

TEST_F(CloudConnectionCheckTest, OnlyExactlyOKAroundWhiteSpaceVerifies) {
    struct Case {
        const char* reply;
        bool verifies;
    };
    const std::vector<Case> cases = {
        {" OK\n", true}, {"OK", true},  {"\t\r\nOK \u3000", true},   {"ok", false},
        {"OK.", false},  {"Ok", false}, {"The answer is OK", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.reply)));
        start({.verified = false});
        ASSERT_EQ(outcomeOf([&] { service->refreshAccount(); }), "ok");
        const std::string jobId = scriptProbe(c.reply);
        resetCounts();
        EXPECT_EQ(outcomeOf([&] { service->verifyConnection(); }), c.verifies ? "ok" : "resultUnavailable");
        const auto probes = sent("POST", "v1/model-jobs");
        ASSERT_EQ(probes.size(), 1u);
        const Json body = Json::parse(probes[0].body);
        EXPECT_EQ(body.value("purpose", ""), "synthetic_probe");
        EXPECT_EQ(applyStatuses(jobId), std::vector<std::string>{c.verifies ? "applied" : "not_applied"});
        if (c.verifies) {
            EXPECT_EQ(storedSettings().verifiedAt, clock.now().truncatedToSeconds());
            EXPECT_EQ(outcomeOf([&] { service->binding(true); }), "ok");
        } else {
            EXPECT_EQ(storedSettings().verifiedAt, std::nullopt);
            EXPECT_EQ(outcomeOf([&] { service->binding(true); }), "service:MODEL_NOT_VERIFIED");
        }
    }
}

// Each consent is checked on its own: a check under a renewed consent (granted
// again after a withdrawal, or for a new privacy version) runs and verifies,
// and never meets the record of the check under the consent before.
TEST_F(CloudConnectionCheckTest, AConsentGrantedAnewIsCheckedAnew) {
    start({.verified = false});
    testing::answerModelJobs(cloud, [](const testing::FakeModelJob& job, const Json&) { return job.succeeded("OK"); });
    const Uuid regranted = Uuid::random();
    const Uuid renewed = Uuid::random();
    cloud.on("POST", "v1/consents", {testing::consentGrantedReply(regranted), testing::consentGrantedReply(renewed)});
    cloud.on("DELETE", cloud_account::workspaceConsentPath(workspace), testing::consentRevokedReply());
    auto verifies = [&](const Uuid& consentId) {
        EXPECT_EQ(outcomeOf([&] { service->verifyConnection(); }), "ok");
        EXPECT_EQ(service->currentSettings().consent->id, consentId);
        EXPECT_TRUE(service->snapshot().isReady());
        EXPECT_EQ(outcomeOf([&] { service->binding(true); }), "ok");
    };

    verifies(consent.id);
    ASSERT_EQ(outcomeOf([&] { service->revokeContent(); }), "ok");
    ASSERT_EQ(outcomeOf([&] { service->authorize(capabilitiesOf(capabilitiesBody())); }), "ok");
    EXPECT_EQ(outcomeOf([&] { service->binding(true); }), "service:MODEL_NOT_VERIFIED");
    verifies(regranted);

    // The service publishes a new privacy version: the consent lapses and is granted for it.
    Json next = capabilitiesBody();
    next["privacy_version"] = "privacy-4";
    publish(next);
    ASSERT_EQ(outcomeOf([&] { service->refreshAccount(); }), "ok");
    EXPECT_EQ(service->currentSettings().consent, std::nullopt);
    ASSERT_EQ(outcomeOf([&] { service->authorize(capabilitiesOf(next)); }), "ok");
    verifies(renewed);

    const auto probes = sent("POST", "v1/model-jobs");
    ASSERT_EQ(probes.size(), 3u);
    std::vector<std::string> consents;
    for (const auto& probe : probes) consents.push_back(Json::parse(probe.body).at("consent_id").get<std::string>());
    EXPECT_EQ(consents, (std::vector<std::string>{consent.id.string(), regranted.string(), renewed.string()}));
}

TEST_F(CloudConnectionCheckTest, AVerifiedServiceIsOnlyRefreshed) {
    start();
    ASSERT_EQ(outcomeOf([&] { service->verifyConnection(); }), "ok");
    EXPECT_EQ(sentTotal(), 2u);
    EXPECT_EQ(sentCount("GET", "v1/me"), 1u);
    EXPECT_EQ(posts.load(), 1);
}

TEST_F(CloudConnectionCheckTest, InLocalModeOnlyAStoredVerificationPasses) {
    for (const bool verified : {false, true}) {
        SCOPED_TRACE(verified);
        start({.verified = verified, .mode = ModelExecutionMode::local});
        EXPECT_EQ(outcomeOf([&] { service->verifyConnection(); }), verified ? "ok" : "consentRequired");
        EXPECT_EQ(sentTotal(), 2u);
        EXPECT_EQ(sentCount("POST", "v1/model-jobs"), 0u);
    }
}

}  // namespace
}  // namespace quenby
