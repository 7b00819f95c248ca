#pragma once

// A signed-in (or signed-out) account service against the fake cloud service
// over HTTPS: the settings file and the session item written as an earlier
// run would have left them, time from a manual clock, posts counted.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/agents/ModelRequest.h"
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/cloud/CloudRequestStore.h"
#include "QuenbyCore/cloud/CloudTransport.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Sleeper.h"
#include "support/FakeCloudService.h"
#include "support/FakeCloudServiceAccount.h"
#include "support/FakeSecretStore.h"
#include "support/TempDir.h"

namespace quenby {

// What a call ended with, as one word and the code or status: "ok",
// "service:CODE", "signedOut", "keychain:STATUS", "transport", "decoding", ...
inline std::string outcomeOf(const std::function<void()>& call) {
    try {
        call();
        return "ok";
    } catch (const CloudServiceError& error) {
        using Case = CloudServiceError::Case;
        switch (error.errorCase()) {
            case Case::service:
                return "service:" + error.code();
            case Case::keychain:
                return "keychain:" + std::to_string(error.keychainStatus());
            case Case::signedOut:
                return "signedOut";
            case Case::notConfigured:
                return "notConfigured";
            case Case::authorizationChanged:
                return "authorizationChanged";
            case Case::consentRequired:
                return "consentRequired";
            case Case::insecureEndpoint:
                return "insecureEndpoint";
            case Case::resultUnavailable:
                return "resultUnavailable";
            default:
                return "other CloudServiceError";
        }
    } catch (const HttpTransportError&) {
        return "transport";
    } catch (const DecodingError&) {
        return "decoding";
    } catch (const Json::exception&) {
        return "decoding";
    } catch (const std::system_error&) {
        return "file";
    }
}

// Waits until another thread made `condition` true; false after ten seconds.
template <class Condition>
bool becomesTrue(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Opens the state to the tests, which set what other operations would.
class OpenAccountService : public CloudAccountService {
public:
    using CloudAccountService::CloudAccountService;
    void setChangingAccess(bool changing) {
        Hold hold(*this);
        changingAccess_ = changing;
    }
    std::optional<CloudMe> currentMe() const {
        Hold hold(*this);
        return me_;
    }
    bool changingAccess() const {
        Hold hold(*this);
        return changingAccess_;
    }
    std::optional<CloudCapabilities> currentCapabilities() const {
        Hold hold(*this);
        return capabilities_;
    }
    CloudRequestStore& journal() { return *journal_; }
    // A model call in flight; its token says whether it was asked to stop.
    std::stop_token addRunningCall() {
        Hold hold(*this);
        return operations_[Uuid::random()].get_token();
    }
};

class CloudAccountFixture : public ::testing::Test {
public:
    struct Start {
        bool signedIn = true;
        bool withConsent = true;
        bool verified = true;
        bool developmentAllowed = false;
        ModelExecutionMode mode = ModelExecutionMode::cloud;
        bool withEndpoint = true;
    };

    CloudAccountFixture() {
        subscription_ = center_.addObserver(notifications::cloudAccountDidChange, [this](const Notification& n) {
            EXPECT_EQ(n.object, CloudAccountService::standardizedPath(root_.path()));
            ++posts;
        });
        const Timestamp now = clock.now();
        user = Uuid::random();
        device = Uuid::random();
        session.accessToken = "access-1";
        session.refreshToken = "refresh-1";
        session.accessExpiresAt = now.addingSeconds(900);
        session.refreshExpiresAt = now.addingSeconds(30 * 86400);
        session.userId = user;
        session.deviceId = device;
        session.accountLabel = "尾号 5678 的账号";
        consent = CloudConsent{Uuid::random(), user, device, "privacy-3", "cn-mainland"};
        testing::serveAccount(cloud, user, device);
    }

    // Writes the settings file (and the session item when signed in), then
    // loads a new service; requests and posts are counted from here.
    void start(const Start& options) {
        CloudLocalSettings settings = CloudLocalSettings::fresh();
        settings.mode = options.mode;
        if (options.withEndpoint) settings.endpoint = endpoint;
        settings.sessionCleared = !options.signedIn;
        if (options.withConsent) settings.consent = consent;
        if (options.verified) settings.verifiedAt = clock.now().addingSeconds(-60).truncatedToSeconds();
        std::filesystem::create_directories(settingsPath().parent_path());
        writeFileAtomically(settingsPath(), Json(settings).dump());
        if (options.signedIn) {
            const std::string item = Json(session).dump();
            secrets.items[sessionKey()] = SecretBytes(item.begin(), item.end());
        }
        CloudAccountSupport support;
        support.secrets = serviceSecrets ? serviceSecrets : &secrets;
        support.clock = &clock;
        support.notifications = &center_;
        support.http = testing::FakeCloudService::clientPolicy();
        support.sleeper = &sleeper;
        support.deviceName = deviceName;
        CloudEnvironment environment;
        if (options.developmentAllowed) environment["AMBREL_ALLOW_LOCAL_CLOUD"] = "1";
        service = std::make_shared<OpenAccountService>(root_.path(), environment, std::nullopt, support);
        service->load();
        workspace = service->currentSettings().workspaceId;
        resetCounts();
    }
    void start() { start(Start{}); }

    void resetCounts() {
        posts = 0;
        baseline_ = cloud.requests().size();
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

    // The requests of a route since the counts were reset.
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
    std::size_t sentTotal() const { return cloud.requests().size() - baseline_; }

    // Runs `call` on another thread and `meanwhile` while the next request of
    // the route waits for its reply; the call's outcome.
    std::string whileHeld(const std::string& method, const std::string& path, const std::function<void()>& call,
                          const std::function<void()>& meanwhile) {
        const auto held = cloud.holdNext(method, path);
        std::string outcome;
        std::thread caller([&] { outcome = outcomeOf(call); });
        const bool reached = held->waitUntilReached();
        if (reached) meanwhile();
        held->release();
        caller.join();
        EXPECT_TRUE(reached);
        return outcome;
    }

    // After a refresh: a journal record of the signed-in user with its prompt, under the current binding.
    CloudJournalRecord recordWithContent() {
        EXPECT_EQ(outcomeOf([&] { service->refreshAccount(); }), "ok");
        ModelRequest asked;
        asked.purpose = ModelPurpose::historyQuery;
        asked.operationID = "question-1";
        asked.sourceVersion = "v1";
        asked.prompt = "今天做了什么？";
        asked.promptVersion = "history.v1";
        const CloudJournalRecord record = service->journal().prepare(asked, service->binding(true));
        EXPECT_TRUE(record.prompt);
        resetCounts();
        return record;
    }

    // Replaces the capabilities the service publishes from now on.
    void publish(const Json& capabilities) {
        cloud.on("GET", "v1/service-capabilities", testing::FakeCloudService::ok(capabilities.dump()));
    }
    // Replaces the account record, with `units` left.
    void serveUnits(int64_t units) {
        cloud.on("GET", "v1/me", testing::FakeCloudService::ok(testing::meBody(user, device, units).dump()));
    }

    testing::FakeCloudService cloud;
    testing::TempDir root_;
    testing::FakeSecretStore secrets;
    ManualClock clock;
    ManualSleeper sleeper{clock};
    NotificationCenter center_;
    NotificationCenter::Subscription subscription_;
    std::atomic<int> posts{0};
    const std::string endpoint = CloudTransport::validated(cloud.endpoint(), false);
    Uuid user;
    Uuid device;
    Uuid workspace;
    CloudCredentials session;
    CloudConsent consent;
    std::shared_ptr<OpenAccountService> service;
    DeviceNameSource* deviceName = nullptr;
    // The keychain the service sees when set (one that stands in front of `secrets`).
    SecretStore* serviceSecrets = nullptr;
    uint64_t startGeneration = 0;

private:
    std::size_t baseline_ = 0;
};

}  // namespace quenby
