#include <gtest/gtest.h>

#include "CloudControllerWorld.h"
#include "QuenbyApp/cloud/CloudFailureText.h"
#include "QuenbyCore/foundation/HttpClient.h"
#include "support/FakeCloudService.h"
#include "support/FakeCloudServiceAccount.h"

namespace quenby::app {
namespace {

using namespace cloud_testing;
using A = CloudAccountController;

struct CloudAccountControllerTest : ::testing::Test, CloudWorld {
    std::unique_ptr<CloudAccountController> controller = std::make_unique<CloudAccountController>(accountDependencies());
    int changes = 0;  // onChange calls

    CloudAccountControllerTest() {
        controller->setOnChange([this] { ++changes; });
    }
};

struct CloudAccountControllerDevelopmentTest : ::testing::Test, CloudWorld {
    CloudAccountControllerDevelopmentTest() : CloudWorld(true) {}
    CloudAccountController controller{accountDependencies()};
};

TEST_F(CloudAccountControllerTest, CreationLoadsNothingAndStartsEmpty) {
    settle();
    EXPECT_TRUE(service->calls.empty());
    EXPECT_FALSE(controller->hasLoaded());
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(controller->snapshot(), CloudAccountSnapshot::empty());
    EXPECT_EQ(controller->message(), std::nullopt);
    EXPECT_LT(controller->resendAvailableAt(), kStart);
}

TEST_F(CloudAccountControllerTest, RefreshRunsAsAJobThenReloadsAndTellsTheModel) {
    service->account = readyAccount();
    bool done = false;
    controller->refresh([&] { done = true; });
    EXPECT_TRUE(controller->isBusy());
    EXPECT_TRUE(service->calls.empty());  // nothing ran on the caller's thread
    settle();
    EXPECT_TRUE(done);
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(service->calls, (std::vector<std::string>{"refreshAccount", "snapshot"}));
    EXPECT_TRUE(controller->hasLoaded());
    EXPECT_EQ(controller->snapshot(), readyAccount());
    EXPECT_TRUE(controller->snapshot().isReady());
    EXPECT_EQ(changes, 1);
}

TEST_F(CloudAccountControllerTest, ChoosingTheShownModeCallsNothing) {
    // The stored mode differs from the displayed empty snapshot; the displayed one decides.
    service->account.mode = ModelExecutionMode::cloud;
    bool done = false;
    controller->selectMode(ModelExecutionMode::local, [&] { done = true; });
    settle();
    EXPECT_TRUE(done);
    EXPECT_TRUE(service->calls.empty());
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(controller->message(), std::nullopt);
}

TEST_F(CloudAccountControllerTest, CloudModeInvalidatesFirstThenSwitchesAndRefreshesInOneOperation) {
    controller->selectMode(ModelExecutionMode::cloud);
    // The invalidation is synchronous, before any job ran.
    EXPECT_EQ(service->calls, std::vector<std::string>{"invalidate"});
    settle();
    EXPECT_EQ(service->calls,
              (std::vector<std::string>{"invalidate", "selectMode cloud", "refreshAccount", "snapshot"}));
    EXPECT_EQ(controller->snapshot().mode, ModelExecutionMode::cloud);

    service->calls.clear();
    controller->selectMode(ModelExecutionMode::local);
    settle();
    EXPECT_EQ(service->calls, (std::vector<std::string>{"invalidate", "selectMode local", "snapshot"}));
}

TEST_F(CloudAccountControllerTest, OnlyTheNewestOfOverlappingOperationsReports) {
    service->failures["requestCode"] = serviceError("INVALID_PHONE");
    controller->requestCode("13800008000");
    controller->refresh();
    settle();
    EXPECT_FALSE(controller->isBusy());
    // The first one's error is never shown, and only the second reloaded.
    EXPECT_EQ(controller->message(), std::nullopt);
    EXPECT_EQ(service->count("snapshot"), 1);

    // Also a successful older one stores nothing.
    service->failures.clear();
    controller->requestCode("13800008000");
    controller->refresh();
    // Busy stays set until the second one ends.
    main.runUntilIdle();
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(controller->challengeId(), std::nullopt);
    EXPECT_EQ(controller->message(), std::nullopt);
    EXPECT_LT(controller->resendAvailableAt(), kStart);
}

TEST_F(CloudAccountControllerTest, BusyHoldsUntilTheNewerOperationEnds) {
    // The older operation ends first; the newer one is still under way then.
    bool busyWhenOlderEnded = false;
    controller->refresh([&] { busyWhenOlderEnded = controller->isBusy(); });
    controller->verifyConnection();
    settle();
    EXPECT_TRUE(busyWhenOlderEnded);
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(controller->message(), A::kConnectionVerifiedMessage);
}

TEST_F(CloudAccountControllerTest, ChallengeAndResendFollowTheTrimmedNumber) {
    controller->requestCode("  13800008000\n");
    settle();
    EXPECT_EQ(service->lastPhone, "13800008000");
    EXPECT_EQ(controller->challengeId(), service->nextChallenge);
    EXPECT_EQ(controller->challengePhone(), "13800008000");
    EXPECT_EQ(controller->resendAvailableAt(), kStart.addingSeconds(60));
    EXPECT_EQ(controller->message(), A::kCodeSentMessage);

    // Another number: refused here, the service is not asked.
    service->calls.clear();
    controller->login("13900009000", "123456");
    settle();
    EXPECT_TRUE(service->calls.empty());
    EXPECT_EQ(controller->message(), A::kChallengeMissingMessage);
    EXPECT_FALSE(controller->isBusy());

    // A wrong code keeps the challenge for another try.
    service->failures["login"] = serviceError("INVALID_CODE");
    controller->login("13800008000 ", " 000000 ");
    settle();
    EXPECT_EQ(controller->message(), "验证码无效或已失效，请重新获取。");
    EXPECT_TRUE(controller->challengeId().has_value());

    service->failures.clear();
    controller->login("\t13800008000", " 123456\n");
    settle();
    EXPECT_EQ(service->lastCode, "123456");
    EXPECT_EQ(service->lastLabel, "尾号 8000 的账号");
    EXPECT_EQ(controller->challengeId(), std::nullopt);
    EXPECT_EQ(controller->message(), std::nullopt);
}

// A code asked from one development service says nothing about another: its
// wait and its challenge hold only while the snapshot shows that address.
TEST_F(CloudAccountControllerTest, TheResendWaitAndChallengeBelongToTheAddressTheyWereAskedFrom) {
    const std::string first = "http://127.0.0.1:40123/";
    const std::string second = "http://127.0.0.1:40124/";
    // The snapshot shows `endpoint` once the controller has reloaded.
    auto showing = [&](const std::string& endpoint) {
        service->account.endpoint = endpoint;
        controller->refresh();
        settle();
    };
    showing(first);
    controller->requestCode("13800008000");
    settle();
    ASSERT_EQ(controller->resendAvailableAt(), kStart.addingSeconds(60));
    clock.advance(25);

    service->account.endpoint = second;
    controller->configureEndpoint(second);
    settle();
    EXPECT_EQ(controller->resendAvailableAt(), Timestamp()) << "no wait on the new service";
    service->calls.clear();
    controller->login("13800008000", "000000");
    settle();
    EXPECT_TRUE(service->calls.empty()) << "the first service's challenge is not sent to the second";
    EXPECT_EQ(controller->message(), A::kChallengeMissingMessage);

    // Back on the first service while its wait runs: the wait and the challenge are there again.
    showing(first);
    EXPECT_EQ(controller->resendAvailableAt(), kStart.addingSeconds(60));
    controller->login("13800008000", "000000");
    settle();
    EXPECT_EQ(service->count("login"), 1);

    // A code asked on the second service starts the second one's wait.
    showing(second);
    controller->requestCode("13800008000");
    settle();
    EXPECT_EQ(controller->resendAvailableAt(), kStart.addingSeconds(85));
}

TEST_F(CloudAccountControllerTest, LoginWithoutAnyCodeRequestedTouchesNothing) {
    controller->login("13800008000", "123456");
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(controller->message(), A::kChallengeMissingMessage);
    settle();
    EXPECT_TRUE(service->calls.empty());
}

TEST_F(CloudAccountControllerTest, AShortNumberIsItsOwnLabel) {
    controller->requestCode("123");
    settle();
    controller->login("123", "1");
    settle();
    EXPECT_EQ(service->lastLabel, "尾号 123 的账号");
}

TEST_F(CloudAccountControllerDevelopmentTest, TheDevelopmentServiceSaysItsCodeIsSimulated) {
    clock.advance(2.5);
    controller.requestCode("13800008000");
    main.runUntilIdle();
    EXPECT_EQ(controller.message(), A::kDevelopmentCodeMessage);
    EXPECT_EQ(controller.resendAvailableAt(), kStart.addingSeconds(62.5));
}

TEST_F(CloudAccountControllerTest, LogoutClearsTheChallengeEvenWhenItFails) {
    controller->requestCode("13800008000");
    settle();
    service->failures["logout"] = std::make_exception_ptr(ConnectionLost());
    controller->logout();
    EXPECT_EQ(controller->challengeId(), std::nullopt);
    EXPECT_EQ(service->invalidations, 1);
    settle();
    EXPECT_EQ(controller->message(), A::kUnreachableMessage);
    EXPECT_EQ(controller->challengeId(), std::nullopt);
}

TEST_F(CloudAccountControllerTest, UserActionsThatChangeWhoReceivesInvalidateBeforeTheCall) {
    const std::vector<std::pair<std::string, std::function<void()>>> actions{
        {"logout", [&] { controller->logout(); }},
        {"revokeContent", [&] { controller->revokeContent(); }},
        {"configureEndpoint", [&] { controller->configureEndpoint(" http://127.0.0.1:8080 "); }},
    };
    for (const auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        service->calls.clear();
        action();
        settle();
        ASSERT_GE(service->calls.size(), 2u);
        EXPECT_EQ(service->calls[0], "invalidate");
        EXPECT_EQ(service->calls[1], name);
    }
    // The address goes as typed: the service trims and checks it.
    EXPECT_EQ(service->lastPhone, " http://127.0.0.1:8080 ");
    // The others do not invalidate.
    service->calls.clear();
    controller->refresh();
    controller->verifyConnection();
    controller->authorize(*readyAccount().capabilities);
    settle();
    EXPECT_EQ(service->count("invalidate"), 0);
    EXPECT_EQ(service->lastReviewed, readyAccount().capabilities);
}

TEST_F(CloudAccountControllerTest, EveryFailureShowsItsText) {
    struct Case {
        std::exception_ptr error;
        std::string text;
    };
    const std::vector<Case> cases{
        {serviceError("INVALID_PHONE"), "请输入有效的中国大陆手机号。"},
        {std::make_exception_ptr(CloudServiceError::insecureEndpoint()),
         "云服务需要 HTTPS；只有明确的本地开发环境可使用回环 HTTP。"},
        {serviceError("SOMETHING_NEW"), "云端服务暂不可用（SOMETHING_NEW），本地资料保留。"},
        {std::make_exception_ptr(ConnectionLost()), A::kUnreachableMessage},
        {std::make_exception_ptr(HttpTransportError(HttpTransportError::Kind::network, "connect")),
         A::kUnreachableMessage},
        // Waiting would not help: it says the certificate is not trusted.
        {std::make_exception_ptr(HttpTransportError(HttpTransportError::Kind::tls, "SSL certificate problem")),
         kCloudUntrustedCertificateMessage},
    };
    for (const auto& c : cases) {
        service->failures["refreshAccount"] = c.error;
        controller->refresh();
        settle();
        EXPECT_EQ(controller->message(), c.text);
        EXPECT_FALSE(controller->isBusy());
        // The snapshot is reloaded after a failure too.
        EXPECT_TRUE(controller->hasLoaded());
    }
}

TEST_F(CloudAccountControllerTest, AFailingReloadAfterSuccessShowsTheLoadsError) {
    service->account = readyAccount();
    controller->refresh();
    settle();
    service->failures["snapshot"] = std::make_exception_ptr(std::runtime_error("settings unreadable"));
    const int before = changes;
    controller->refresh();
    settle();
    EXPECT_FALSE(controller->hasLoaded());
    EXPECT_EQ(controller->message(), A::kUnreachableMessage);
    // The last snapshot stays visible, and the model is told all the same.
    EXPECT_EQ(controller->snapshot(), readyAccount());
    EXPECT_EQ(changes, before + 1);
}

TEST_F(CloudAccountControllerTest, OnlyThisRootsNotificationsReload) {
    center.post(notifications::cloudAccountDidChange, "/elsewhere");
    center.post(notifications::cloudAccountDidChange);
    center.post(notifications::cloudAccountDidChange, service->rootPath() + "/");
    settle();
    EXPECT_EQ(service->count("snapshot"), 0);
    EXPECT_FALSE(controller->hasLoaded());

    service->account = readyAccount();
    center.post(notifications::cloudAccountDidChange, service->rootPath());
    settle();
    EXPECT_EQ(service->count("snapshot"), 1);
    EXPECT_TRUE(controller->hasLoaded());
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(changes, 1);
}

TEST_F(CloudAccountControllerTest, ANotificationAfterTheControllerWentDoesNothing) {
    center.post(notifications::cloudAccountDidChange, service->rootPath());
    controller.reset();
    settle();
    EXPECT_EQ(service->count("snapshot"), 0);
}

TEST_F(CloudAccountControllerTest, TheJournalResetRunsThroughTheSerialiser) {
    CloudAccountSnapshot damaged = readyAccount();
    damaged.journalNeedsReset = true;
    service->account = damaged;
    controller->resetRequestJournal();
    EXPECT_TRUE(controller->isBusy());
    service->account.journalNeedsReset = false;
    settle();
    EXPECT_EQ(service->calls, (std::vector<std::string>{"resetRequestJournal", "snapshot"}));
    EXPECT_FALSE(controller->snapshot().journalNeedsReset);
}

// Over the wire: a service whose certificate this computer does not trust
// turns the code request down with a sentence that says so.
TEST(CloudAccountControllerOverTheWire, AnUntrustedCertificateIsNamedNotPutOffUntilLater) {
    testing::FakeCloudService cloud;  // https, with the test authority nobody here trusts
    CloudWorld world;
    auto service = std::make_shared<CloudAccountService>(
        world.dir.path() / "real", CloudEnvironment{}, cloud.endpoint(),
        CloudAccountSupport{.secrets = &world.secrets, .clock = &world.clock, .notifications = &world.center});
    CloudAccountController controller({.service = service, .main = world.main, .jobs = world.jobs, .center = world.center});
    controller.requestCode("13800138000");
    world.settle();
    EXPECT_EQ(controller.message(), kCloudUntrustedCertificateMessage);
    EXPECT_FALSE(controller.challengeId().has_value());
    EXPECT_TRUE(cloud.requests().empty()) << "nothing was sent";
}

// Over the wire, two development services on loopback: a code asked from the
// second within the first's minute leaves the first one's wait and challenge
// alone, so coming back to it the wait still counts and its code signs in.
TEST(CloudAccountControllerOverTheWire, EachDevelopmentServiceKeepsItsOwnWaitAndChallenge) {
    testing::FakeCloudService first(testing::TestHttpsServer::Mode::plain);
    testing::FakeCloudService second(testing::TestHttpsServer::Mode::plain);
    const Uuid firstChallenge = Uuid::random();
    const Uuid user = Uuid::random();
    const Uuid device = Uuid::random();
    first.on("POST", "v1/auth/challenges", testing::challengeReply(firstChallenge));
    first.on("POST", "v1/auth/verify", testing::signedInReply("access-1", "refresh-1", user, device));
    testing::serveAccount(first, user, device);
    second.on("POST", "v1/auth/challenges", testing::challengeReply(Uuid::random()));
    CloudWorld world;
    auto service = std::make_shared<CloudAccountService>(
        world.dir.path() / "real", CloudEnvironment{{"AMBREL_ALLOW_LOCAL_CLOUD", "1"}, {"AMBREL_CLOUD_URL", first.endpoint()}},
        std::nullopt, CloudAccountSupport{.secrets = &world.secrets, .clock = &world.clock, .notifications = &world.center});
    CloudAccountController controller({.service = service, .main = world.main, .jobs = world.jobs, .center = world.center});
    const std::string phone = "13800138000";
    controller.refresh();
    world.settle();
    controller.requestCode(phone);
    world.settle();
    ASSERT_EQ(controller.resendAvailableAt(), kStart.addingSeconds(60));

    world.clock.advance(28);
    controller.configureEndpoint(second.endpoint());
    world.settle();
    ASSERT_EQ(controller.snapshot().endpoint, CloudTransport::validated(second.endpoint(), true));
    EXPECT_EQ(controller.resendAvailableAt(), Timestamp()) << "the second service has no wait yet";
    controller.requestCode(phone);
    world.settle();
    ASSERT_EQ(second.count("POST", "v1/auth/challenges"), 1u);
    EXPECT_EQ(controller.resendAvailableAt(), kStart.addingSeconds(88));

    world.clock.advance(4);
    controller.configureEndpoint(first.endpoint());
    world.settle();
    EXPECT_EQ(controller.resendAvailableAt(), kStart.addingSeconds(60)) << "the first service's wait still counts";
    controller.login(phone, "000000");
    world.settle();
    const auto verified = first.requests("POST", "v1/auth/verify");
    ASSERT_EQ(verified.size(), 1u) << controller.message().value_or("");
    EXPECT_EQ(Json::parse(verified[0].body).at("challenge_id"), firstChallenge.string());
    EXPECT_TRUE(controller.snapshot().isSignedIn);
    EXPECT_EQ(controller.challengeId(), std::nullopt) << "a challenge signs in once";
    EXPECT_EQ(controller.resendAvailableAt(), kStart.addingSeconds(60)) << "the wait outlives the sign-in";
}

}  // namespace
}  // namespace quenby::app
