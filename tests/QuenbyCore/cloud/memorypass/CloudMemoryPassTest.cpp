// The cloud account end to end against the fake service: sign in, consent and
// the connection check, then a ten-minute memory pass in cloud mode, where the
// real memory worker asks the model router, which refreshes the account and
// runs the request as a cloud model job; the memory is written once and
// acknowledged. A switch to local mode during the job writes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/cloud/CloudRequestStore.h"
#include "QuenbyCore/cloud/CloudTransport.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/memory/MemoryWorkerTestSupport.h"
#include "QuenbyCore/memory/worker/MemoryWorker.h"
#include "support/FakeCloudService.h"
#include "support/FakeCloudServiceAccount.h"
#include "support/FakeCloudServiceJobs.h"
#include "support/FakeSecretStore.h"

namespace quenby {
namespace {

using testing::FakeCloudService;
using testing::FakeModelJob;

class CloudMemoryPassTest : public ::testing::Test {
public:
    CloudMemoryPassTest() {
        user = Uuid::random();
        device = Uuid::random();
        capabilities = testing::capabilitiesBody();
        capabilities["max_prompt_utf8_bytes"] = 1 << 20;
        testing::serveAccount(cloud, user, device, capabilities);
        cloud.on("POST", "v1/auth/challenges", testing::challengeReply(challenge));
        cloud.on("POST", "v1/auth/verify", testing::signedInReply("access-1", "refresh-1", user, device));
        cloud.on("POST", "v1/consents", testing::consentGrantedReply(Uuid::random()));

        // A data root in cloud mode that never signed in.
        CloudLocalSettings settings = CloudLocalSettings::fresh();
        settings.mode = ModelExecutionMode::cloud;
        settings.endpoint = endpoint;
        std::filesystem::create_directories(root.dir / "cloud");
        writeFileAtomically(root.dir / "cloud" / "settings.json", Json(settings).dump());

        CloudAccountSupport support;
        support.secrets = &secrets;
        support.clock = &root.clock;
        support.notifications = &notifications;
        support.http = FakeCloudService::clientPolicy();
        support.sleeper = &sleeper;
        service = std::make_shared<CloudAccountService>(root.dir.path(), CloudEnvironment{}, std::nullopt, support);
        worker = std::make_unique<MemoryWorker>(*root.segments, root.settings, root.memories, nullptr, service,
                                                nullptr, root.clock);
    }
    ~CloudMemoryPassTest() override { service->stopBackgroundWork(); }

    // Signs in, grants consent and passes the connection check.
    void signInConsentAndVerify() {
        service->login(service->requestCode("13800138000"), "123456", "尾号 8000 的账号");
        service->authorize(json::decodeValue<CloudCapabilities>(capabilities, {}));
        EXPECT_EQ(whilePosting([&] { service->verifyConnection(); }, "OK", [] {}), "ok");
        EXPECT_TRUE(service->snapshot().verifiedAt.has_value());
    }

    // Runs `call` on a thread; `meanwhile` runs while the job's POST waits,
    // after the job that answers it with `content` was scripted from the request.
    std::string whilePosting(const std::function<void()>& call, const std::string& content,
                             const std::function<void()>& meanwhile) {
        const auto held = cloud.holdNext("POST", "v1/model-jobs");
        std::string outcome = "ok";
        std::thread caller([&] {
            try {
                call();
            } catch (const CloudServiceError& error) {
                outcome = "cloud: " + error.description();
            } catch (const std::exception& error) {
                outcome = std::string("other: ") + error.what();
            }
        });
        if (held->waitUntilReached()) {
            const Json body = Json::parse(cloud.requests("POST", "v1/model-jobs").back().body);
            FakeModelJob job;
            job.jobId = Uuid::random().string();
            job.intentId = body["intent_id"];
            job.sourceVersion = body["source_version"];
            testing::scriptModelJob(cloud, {job, job.succeeded(content)});
            testing::scriptAcknowledgements(cloud, job.jobId, {true});
            jobId = job.jobId;
            meanwhile();
        } else {
            ADD_FAILURE() << "no job was posted";
        }
        held->release();
        caller.join();
        return outcome;
    }

    std::string pass(const std::function<void()>& meanwhile) {
        return whilePosting(
            [&] {
                memory = worker->summarizeTenMinutes(worker_testing::tenMinutes(0), worker_testing::agentSettings(),
                                                     false, gate);
            },
            worker_testing::kValidReply, meanwhile);
    }

    worker_testing::DataRoot root;
    FakeCloudService cloud;
    testing::FakeSecretStore secrets;
    ManualSleeper sleeper{root.clock};
    NotificationCenter notifications;
    worker_testing::OpenGate gate;
    const std::string endpoint = CloudTransport::validated(cloud.endpoint(), false);
    const Uuid challenge = Uuid::random();
    Uuid user;
    Uuid device;
    Json capabilities;
    std::shared_ptr<CloudAccountService> service;
    std::unique_ptr<MemoryWorker> worker;
    std::optional<MemoryResource> memory;
    std::string jobId;
};

TEST_F(CloudMemoryPassTest, ACloudPassWritesTheMemoryOnceAndAcknowledgesIt) {
    signInConsentAndVerify();
    root.record(1, 10);
    EXPECT_EQ(pass([] {}), "ok");
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->providerID(), "ambrel-cloud");
    EXPECT_EQ(root.memories.loadInferenceCatalog(), std::vector<MemoryResource>{*memory});
    // The content went to this account's device, as the gate was told.
    const std::string destination = cloudDestinationID(user.string(), device.string());
    ASSERT_FALSE(gate.requests.empty());
    EXPECT_TRUE(gate.requests.back().ends_with(":" + destination)) << gate.requests.back();

    const auto acks = cloud.requests("POST", testing::modelJobAckPath(jobId));
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(Json::parse(acks[0].body), (Json{{"apply_status", "applied"}}));

    // The result key was committed once: a second commit is refused.
    const CloudJournalListing journal = CloudRequestStore(root.dir / "cloud" / "requests",
                                                          CloudKeychain(CloudAccountService::keychainService(
                                                                            service->rootPath()),
                                                                        secrets),
                                                          root.clock)
                                            .records();
    const auto memoryRecord = std::find_if(journal.records.begin(), journal.records.end(), [](const auto& record) {
        return record.purpose == ModelPurpose::memoryTenMinutes;
    });
    ASSERT_NE(memoryRecord, journal.records.end());
    EXPECT_EQ(memoryRecord->phase, "applied");
    EXPECT_EQ(memoryRecord->pendingAck, std::nullopt);
    const auto& guard = service->authorizationGuard();
    ASSERT_TRUE(guard->identity());
    const ModelCommitAuthorization again{guard, guard->generation(), *guard->identity(), memoryRecord->key};
    try {
        again.withValidity([] {});
        ADD_FAILURE() << "committed twice";
    } catch (const CloudServiceError& error) {
        EXPECT_EQ(error.errorCase(), CloudServiceError::Case::alreadyApplied);
    }
}

TEST_F(CloudMemoryPassTest, SwitchingToLocalModeDuringTheJobWritesNothing) {
    signInConsentAndVerify();
    root.record(1, 10);
    const std::string outcome = pass([&] { service->selectMode(ModelExecutionMode::local); });
    EXPECT_NE(outcome, "ok");
    EXPECT_FALSE(memory);
    EXPECT_TRUE(root.memories.loadInferenceCatalog().empty());
    EXPECT_EQ(cloud.count("POST", testing::modelJobAckPath(jobId)), 0u);
    EXPECT_FALSE(service->isCloudSelected());
}

}  // namespace
}  // namespace quenby
