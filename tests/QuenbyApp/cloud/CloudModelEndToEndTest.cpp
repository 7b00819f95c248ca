// A ten-minute memory pass in cloud mode, end to end: the real memory worker
// asks the model router, which refreshes the data root's cloud account and runs
// the request as a cloud model job on the fake service; the memory is written
// once and acknowledged. A switch to local mode during the job writes nothing.

#include <gtest/gtest.h>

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
        const Timestamp now = root.clock.now();
        session.accessToken = "access-1";
        session.refreshToken = "refresh-1";
        session.accessExpiresAt = now.addingSeconds(3600);
        session.refreshExpiresAt = now.addingSeconds(30 * 86400);
        session.userId = Uuid::random();
        session.deviceId = Uuid::random();
        session.accountLabel = "尾号 5678 的账号";
        consent = CloudConsent{Uuid::random(), session.userId, session.deviceId, "privacy-3", "cn-mainland"};
        Json capabilities = testing::capabilitiesBody();
        capabilities["max_prompt_utf8_bytes"] = 1 << 20;
        testing::serveAccount(cloud, session.userId, session.deviceId, capabilities);

        // A signed-in account with consent and a passed connection check, in cloud mode.
        CloudLocalSettings settings = CloudLocalSettings::fresh();
        settings.mode = ModelExecutionMode::cloud;
        settings.endpoint = endpoint;
        settings.sessionCleared = false;
        settings.consent = consent;
        settings.verifiedAt = root.clock.now().addingSeconds(-60).truncatedToSeconds();
        std::filesystem::create_directories(root.dir / "cloud");
        writeFileAtomically(root.dir / "cloud" / "settings.json", Json(settings).dump());
        const std::string item = Json(session).dump();
        secrets.items[{CloudAccountService::keychainService(CloudAccountService::standardizedPath(root.dir.path())),
                       CloudAccountService::sessionItemName(endpoint)}] = SecretBytes(item.begin(), item.end());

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

    // Runs the pass on a thread; `meanwhile` runs while the job's POST waits,
    // after the job that answers it was scripted from the request.
    std::string passWhilePosting(const std::function<void(const FakeModelJob&)>& meanwhile) {
        const auto held = cloud.holdNext("POST", "v1/model-jobs");
        std::string outcome = "ok";
        std::thread pass([&] {
            try {
                memory = worker->summarizeTenMinutes(worker_testing::tenMinutes(0), worker_testing::agentSettings(),
                                                     false, gate);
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
            testing::scriptModelJob(cloud, {job, job.succeeded(worker_testing::kValidReply)});
            testing::scriptAcknowledgements(cloud, job.jobId, {true});
            jobId = job.jobId;
            meanwhile(job);
        } else {
            ADD_FAILURE() << "no job was posted";
        }
        held->release();
        pass.join();
        return outcome;
    }

    worker_testing::DataRoot root;
    FakeCloudService cloud;
    testing::FakeSecretStore secrets;
    ManualSleeper sleeper{root.clock};
    NotificationCenter notifications;
    worker_testing::OpenGate gate;
    const std::string endpoint = CloudTransport::validated(cloud.endpoint(), false);
    CloudCredentials session;
    CloudConsent consent;
    std::shared_ptr<CloudAccountService> service;
    std::unique_ptr<MemoryWorker> worker;
    std::optional<MemoryResource> memory;
    std::string jobId;
};

TEST_F(CloudMemoryPassTest, ACloudPassWritesTheMemoryOnceAndAcknowledgesIt) {
    root.record(1, 10);
    EXPECT_EQ(passWhilePosting([](const FakeModelJob&) {}), "ok");
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->providerID(), "ambrel-cloud");
    EXPECT_EQ(root.memories.loadInferenceCatalog(), std::vector<MemoryResource>{*memory});
    // The content went to this account's device, as the gate was told.
    const std::string destination = cloudDestinationID(session.userId.string(), session.deviceId.string());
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
    ASSERT_EQ(journal.records.size(), 1u);
    EXPECT_EQ(journal.records[0].phase, "applied");
    EXPECT_EQ(journal.records[0].pendingAck, std::nullopt);
    const auto& guard = service->authorizationGuard();
    const ModelCommitAuthorization again{guard, guard->generation(), *guard->identity(), journal.records[0].key};
    try {
        again.withValidity([] {});
        ADD_FAILURE() << "committed twice";
    } catch (const CloudServiceError& error) {
        EXPECT_EQ(error.errorCase(), CloudServiceError::Case::alreadyApplied);
    }
}

TEST_F(CloudMemoryPassTest, SwitchingToLocalModeDuringTheJobWritesNothing) {
    root.record(1, 10);
    const std::string outcome =
        passWhilePosting([&](const FakeModelJob&) { service->selectMode(ModelExecutionMode::local); });
    EXPECT_NE(outcome, "ok");
    EXPECT_FALSE(memory);
    EXPECT_TRUE(root.memories.loadInferenceCatalog().empty());
    EXPECT_EQ(cloud.count("POST", testing::modelJobAckPath(jobId)), 0u);
    EXPECT_FALSE(service->isCloudSelected());
}

}  // namespace
}  // namespace quenby
