#pragma once

// The account fixture for the account management operations (commerce,
// security, devices, deletion): the service's capabilities with purchases
// open, the account record with this device, the fake's plans and orders, and
// a service whose session a test can swap as a sign-in elsewhere would.

#include <chrono>
#include <memory>
#include <string>

#include "QuenbyCore/cloud/CloudAccountTestFixture.h"
#include "support/FakeCloudServiceCommerce.h"

namespace quenby {

class OperableAccountService : public OpenAccountService {
public:
    using OpenAccountService::OpenAccountService;

    // A sign-out and a sign-in (of `credentials`) that happened meanwhile.
    void replaceSession(const CloudCredentials& credentials) {
        Hold hold(*this);
        ++sessionRevision_;
        credentials_ = credentials;
    }
    bool isChangingAccess() const {
        Hold hold(*this);
        return changingAccess_;
    }
};

class CloudAccountOperationsTest : public CloudAccountFixture {
public:
    CloudAccountOperationsTest() {
        capabilities = testing::capabilitiesBody();
        capabilities["payment_provider"] = "wechat_native";
        capabilities["terms_url"] = "https://cloud.example.test/terms";
        capabilities["privacy_url"] = "https://cloud.example.test/privacy";
        capabilities["support_url"] = "https://cloud.example.test/support";
        defaultCapabilities = capabilities;
        publish(capabilities);
        serveMe(100);
    }

    // The account record with `units` left and this computer among the devices.
    void serveMe(int64_t units) {
        Json me = testing::meBody(user, device, units);
        me["devices"] = Json::array({Json{{"id", device.string()},
                                          {"name", "工作电脑"},
                                          {"created_at", "2026-01-01T00:00:00Z"},
                                          {"last_seen_at", "2026-03-01T00:00:00Z"}}});
        cloud.on("GET", "v1/me", testing::FakeCloudService::ok(me.dump()));
    }

    void start(const Start& options = {}) {
        CloudAccountFixture::start(options);
        restart(options.developmentAllowed);
    }
    // A new service on the same root, files and keychain, as after a restart.
    void restart(bool developmentAllowed = false) {
        CloudAccountSupport support;
        support.secrets = &secrets;
        support.clock = &clock;
        support.notifications = &center_;
        support.http = testing::FakeCloudService::clientPolicy();
        support.http->totalTimeout = exchangeLimit;
        CloudEnvironment environment;
        if (developmentAllowed) environment["AMBREL_ALLOW_LOCAL_CLOUD"] = "1";
        operable = std::make_shared<OperableAccountService>(root_.path(), environment, std::nullopt, support);
        service = operable;
        service->load();
        resetCounts();
    }
    void startSignedOut() { start(Start{.signedIn = false, .withConsent = false}); }

    std::filesystem::path purchases() const { return root_ / "cloud" / "purchases"; }

    // Another user signed in on this service (a sign-out and a sign-in).
    void signInAnotherUser() {
        CloudCredentials other = session;
        other.userId = Uuid::random();
        other.deviceId = Uuid::random();
        operable->replaceSession(other);
    }

    testing::FakeCloudCommerce commerce{cloud};
    // The transport's limit on one exchange, for services started from here.
    std::chrono::milliseconds exchangeLimit{std::chrono::seconds(30)};
    Json capabilities;
    Json defaultCapabilities;
    std::shared_ptr<OperableAccountService> operable;
};

}  // namespace quenby
