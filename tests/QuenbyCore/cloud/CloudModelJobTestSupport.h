#pragma once

// A signed-in service with consent over the fake cloud service, on a manual
// clock whose poll pauses pass at once, and a binding of that account.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/agents/ModelRequest.h"
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/cloud/CloudRequestStore.h"
#include "QuenbyCore/cloud/CloudTransport.h"
#include "QuenbyCore/foundation/Cancellation.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/FakeCloudService.h"
#include "support/FakeCloudServiceAccount.h"
#include "support/FakeCloudServiceJobs.h"
#include "support/FakeSecretStore.h"
#include "support/TempDir.h"

namespace quenby {

class JobTestService : public CloudAccountService {
public:
    using CloudAccountService::CloudAccountService;

    CloudRequestStore& journal() { return *journal_; }
    std::optional<CloudMe> cachedMe() const {
        Hold hold(*this);
        return me_;
    }
    void setMe(const CloudMe& me) {
        Hold hold(*this);
        me_ = me;
    }
    void setConsent(const std::optional<CloudConsent>& consent) {
        Hold hold(*this);
        settings_.consent = consent;
    }
    void setChangingAccess(bool changing) {
        Hold hold(*this);
        changingAccess_ = changing;
    }
    // Keeps every operation of the service waiting until the lock is let go.
    std::unique_lock<std::mutex> lockState() { return std::unique_lock(mutex_); }
    // Waits until `count` callers joined a running execution.
    bool waitForJoins(uint64_t count) {
        Hold hold(*this);
        struct Lock {
            Hold& hold;
            void lock() { hold.reacquire(); }
            void unlock() { hold.release(); }
        } lock{hold};
        return flightsChanged_.wait_for(lock, std::chrono::seconds(10), [&] { return flightJoins_ >= count; });
    }
};

// What a call ended with: "ok", "cancelled", the error's case, "service:CODE".
inline std::string jobOutcome(const std::function<void()>& call) {
    try {
        call();
        return "ok";
    } catch (const CancellationError&) {
        return "cancelled";
    } catch (const CloudServiceError& error) {
        using Case = CloudServiceError::Case;
        switch (error.errorCase()) {
        case Case::service: return "service:" + error.code();
        case Case::invalidModelOutput: return "invalidModelOutput";
        case Case::authorizationChanged: return "authorizationChanged";
        case Case::unknownOutcome: return "unknownOutcome";
        case Case::resultUnavailable: return "resultUnavailable";
        case Case::alreadyApplied: return "alreadyApplied";
        case Case::recoveryUnavailable: return "recoveryUnavailable";
        case Case::signedOut: return "signedOut";
        default: return "other CloudServiceError";
        }
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
}

class CloudModelJobFixture : public ::testing::Test {
public:
    static constexpr const char* kIdentity = "ambrel-cloud:jobs";

    CloudModelJobFixture() {
        subscription_ = center_.addObserver(notifications::cloudAccountDidChange,
                                            [this](const Notification&) { ++posts; });
        const Timestamp now = clock.now();
        session.accessToken = "access-1";
        session.refreshToken = "refresh-1";
        session.accessExpiresAt = now.addingSeconds(3600);
        session.refreshExpiresAt = now.addingSeconds(30 * 86400);
        session.userId = Uuid::random();
        session.deviceId = Uuid::random();
        session.accountLabel = "尾号 5678 的账号";
        consent = CloudConsent{Uuid::random(), session.userId, session.deviceId, "privacy-3", "cn-mainland"};
        testing::serveAccount(cloud, session.userId, session.deviceId);
    }

    void start(ModelExecutionMode mode = ModelExecutionMode::cloud) {
        CloudLocalSettings settings = CloudLocalSettings::fresh();
        settings.mode = mode;
        settings.endpoint = endpoint;
        settings.sessionCleared = false;
        settings.consent = consent;
        workspaceId = settings.workspaceId;
        std::filesystem::create_directories(root / "cloud");
        writeFileAtomically(root / "cloud" / "settings.json", Json(settings).dump());
        const std::string item = Json(session).dump();
        secrets.items[{CloudAccountService::keychainService(CloudAccountService::standardizedPath(root.path())),
                       CloudAccountService::sessionItemName(endpoint)}] = SecretBytes(item.begin(), item.end());
        service = makeService();
        binding = currentBinding();
    }

    // A loaded service of the data root as start() left it.
    std::shared_ptr<JobTestService> makeService() {
        CloudAccountSupport support;
        support.secrets = &secrets;
        support.clock = &clock;
        support.notifications = &center_;
        support.http = testing::FakeCloudService::clientPolicy();
        support.sleeper = &sleeper;
        auto made = std::make_shared<JobTestService>(root.path(), CloudEnvironment{}, std::nullopt, support);
        made->load();
        return made;
    }

    CloudBinding currentBinding(int64_t maximumPromptBytes = 4096) {
        const auto& guard = service->authorizationGuard();
        guard->adopt(kIdentity);
        return CloudBinding{session.userId.string(),
                            session.deviceId.string(),
                            workspaceId.string(),
                            consent.id.string(),
                            ModelCommitAuthorization{guard, guard->generation(), kIdentity, std::nullopt},
                            maximumPromptBytes};
    }

    static ModelRequest request(ModelPurpose purpose = ModelPurpose::memoryTenMinutes,
                                const std::string& prompt = "总结这十分钟") {
        return ModelRequest{purpose, "operation-1", "source-1", prompt, "synthetic.v1", std::nullopt};
    }

    // The record the service will find for `r`, made now so the job's intent is known.
    CloudJournalRecord prepared(const ModelRequest& r) { return service->journal().prepare(r, binding); }
    std::optional<CloudJournalRecord> stored(const std::string& key) { return service->journal().load(key); }

    static testing::FakeModelJob jobOf(const CloudJournalRecord& record) {
        testing::FakeModelJob job;
        job.jobId = Uuid::random().string();
        job.intentId = record.intentId.string();
        job.sourceVersion = record.sourceVersion;
        return job;
    }

    std::size_t count(const std::string& method, const std::string& path) const { return cloud.count(method, path); }

    testing::FakeCloudService cloud;
    testing::TempDir root;
    testing::FakeSecretStore secrets;
    ManualClock clock;
    ManualSleeper sleeper{clock};
    NotificationCenter center_;
    NotificationCenter::Subscription subscription_;
    std::atomic<int> posts{0};
    const std::string endpoint = CloudTransport::validated(cloud.endpoint(), false);
    CloudCredentials session;
    CloudConsent consent;
    Uuid workspaceId;
    std::shared_ptr<JobTestService> service;
    CloudBinding binding;
};

}  // namespace quenby
