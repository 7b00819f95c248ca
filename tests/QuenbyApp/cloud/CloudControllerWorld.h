#pragma once

// The cloud controllers on virtual time: a cloud account service whose
// operations answer from a script and record their calls, one manual
// scheduler as the main thread and the job runner, and a private change
// notification center.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuenbyApp/cloud/CloudAccountController.h"
#include "QuenbyApp/cloud/CloudCommerceController.h"
#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "support/FakeSecretStore.h"
#include "support/TempDir.h"

namespace quenby::app::cloud_testing {

inline const Timestamp kStart = Timestamp::fromWholeUnixSeconds(1'767'000'000);

// A lost connection: not the service's answer.
struct ConnectionLost : std::runtime_error {
    ConnectionLost() : std::runtime_error("connection lost") {}
};

inline std::exception_ptr serviceError(const std::string& code) {
    return std::make_exception_ptr(CloudServiceError::service(code));
}

// The service with every operation the controllers use scripted.
class ScriptedCloudService final : public CloudAccountService {
public:
    ScriptedCloudService(const std::filesystem::path& root, bool development, CloudAccountSupport support)
        : CloudAccountService(root, development ? CloudEnvironment{{"AMBREL_ALLOW_LOCAL_CLOUD", "1"}} : CloudEnvironment{},
                              std::nullopt, support) {}

    std::vector<std::string> calls;
    std::map<std::string, std::exception_ptr> failures;  // by call name, thrown every time
    std::map<std::string, std::function<void()>> during;  // by call name, run inside the call
    int invalidations = 0;
    CloudAccountSnapshot account = CloudAccountSnapshot::empty();
    CloudCommerceOverview commerce = CloudCommerceOverview::empty();
    Uuid nextChallenge = Uuid::random();
    CloudInvitationReceipt receipt;
    std::string lastPhone;
    std::string lastCode;
    std::string lastLabel;
    std::optional<std::string> lastNewPhone;
    std::string lastConfirmation;
    std::optional<CloudCapabilities> lastReviewed;

    int count(const std::string& name) const { return static_cast<int>(std::count(calls.begin(), calls.end(), name)); }

    void invalidateForUserAction() override {
        ++invalidations;
        calls.push_back("invalidate");
    }
    CloudAccountSnapshot snapshot(std::stop_token) override {
        enter("snapshot");
        return account;
    }
    void selectMode(ModelExecutionMode mode) override {
        enter(std::string("selectMode ") + (mode == ModelExecutionMode::cloud ? "cloud" : "local"));
        account.mode = mode;
    }
    void refreshAccount(std::stop_token) override { enter("refreshAccount"); }
    Uuid requestCode(const std::string& phone, std::stop_token) override {
        lastPhone = phone;
        enter("requestCode");
        return nextChallenge;
    }
    void login(const Uuid&, const std::string& code, const std::string& label, std::stop_token) override {
        lastCode = code;
        lastLabel = label;
        enter("login");
    }
    void logout(std::stop_token) override { enter("logout"); }
    void revokeContent(std::stop_token) override { enter("revokeContent"); }
    void verifyConnection(std::stop_token) override { enter("verifyConnection"); }
    void authorize(const CloudCapabilities& reviewed, std::stop_token) override {
        lastReviewed = reviewed;
        enter("authorize");
    }
    void configureDevelopmentEndpoint(const std::string& value, std::stop_token) override {
        lastPhone = value;
        enter("configureEndpoint");
    }
    void resetRequestJournal() override { enter("resetRequestJournal"); }

    CloudCommerceOverview commerceOverview(std::stop_token) override {
        enter("commerceOverview");
        return commerce;
    }
    CloudPurchaseOrder startPurchase(const CloudPlan& plan, const CloudCapabilities& reviewed,
                                     std::stop_token) override {
        lastReviewed = reviewed;
        enter("startPurchase");
        CloudPurchaseOrder order;
        order.orderId = Uuid::random();
        order.plan = plan;
        order.status = "creating";
        return order;
    }
    Uuid requestSecurityCode(const std::string& phone, CloudSecurityPurpose purpose, std::stop_token) override {
        lastPhone = phone;
        enter("requestSecurityCode " + rawValue(purpose));
        return nextChallenge;
    }
    void verifySecurityCode(const Uuid&, const std::string& code, CloudSecurityPurpose purpose,
                            const std::optional<std::string>& newPhone, std::stop_token) override {
        lastCode = code;
        lastNewPhone = newPhone;
        enter("verifySecurityCode " + rawValue(purpose));
    }
    void revokeDevice(const Uuid&, std::stop_token) override { enter("revokeDevice"); }
    void deleteAccount(const std::string& confirmation, std::stop_token) override {
        lastConfirmation = confirmation;
        enter("deleteAccount");
    }
    InvitationReceipt redeemInvitation(const std::string& code, std::stop_token) override {
        lastCode = code;
        enter("redeemInvitation");
        return receipt;
    }

private:
    void enter(const std::string& name) {
        calls.push_back(name);
        if (auto hook = during.find(name); hook != during.end() && hook->second) hook->second();
        if (auto failure = failures.find(name); failure != failures.end() && failure->second)
            std::rethrow_exception(failure->second);
    }
};

// Everything a controller test needs; the main thread is the test's.
struct CloudWorld {
    ManualClock clock{kStart};
    ManualScheduler main{clock};
    NotificationCenter center;
    testing::TempDir dir;
    testing::FakeSecretStore secrets;
    BackgroundJobs jobs{{}, &main};
    std::shared_ptr<ScriptedCloudService> service;

    explicit CloudWorld(bool development = false)
        : service(std::make_shared<ScriptedCloudService>(
              dir.path(), development,
              CloudAccountSupport{.secrets = &secrets, .clock = &clock, .notifications = &center})) {}

    CloudAccountControllerDependencies accountDependencies() {
        return {.service = service, .main = main, .jobs = jobs, .center = center};
    }
    CloudCommerceControllerDependencies commerceDependencies() { return {.service = service, .main = main, .jobs = jobs}; }

    // Runs every job and main-thread task due now.
    void settle() { main.runUntilIdle(); }
};

// A plan on offer: a month for ¥19.90.
inline CloudPlan monthPlan() {
    CloudPlan plan;
    plan.id = "month";
    plan.title = "月度";
    plan.priceFen = 1990;
    plan.days = 30;
    plan.quotaUnits = 100000;
    return plan;
}

// A signed-in account on a running service, granted and verified.
inline CloudAccountSnapshot readyAccount() {
    CloudAccountSnapshot s;
    s.mode = ModelExecutionMode::cloud;
    s.endpoint = "https://cloud.example.cn/";
    s.isSignedIn = true;
    s.accountLabel = "尾号 8000 的账号";
    s.destinationID = "ambrel-cloud:U:D";
    CloudCapabilities c;
    c.privacyVersion = "2025-01";
    c.inferenceScope = "cn-mainland";
    c.destination = "bailian-beijing";
    c.dispatchEnabled = true;
    c.workerAvailable = true;
    c.paymentProvider = "wechat";
    s.capabilities = c;
    s.isAuthorized = true;
    s.availableUnits = 12345;
    s.verifiedAt = kStart.addingSeconds(-3600);
    return s;
}

}  // namespace quenby::app::cloud_testing
