#include <gtest/gtest.h>

#include "CloudControllerWorld.h"

namespace quenby::app {
namespace {

using namespace cloud_testing;
using C = CloudCommerceController;
using P = CloudSecurityPurpose;

struct CloudCommerceControllerTest : ::testing::Test, CloudWorld {
    CloudCommerceController controller{commerceDependencies()};

    CloudCommerceOverview someOverview() {
        CloudCommerceOverview o;
        o.currentDeviceId = Uuid::random();
        o.plans = {monthPlan()};
        return o;
    }
};

TEST_F(CloudCommerceControllerTest, RefreshReplacesTheOverviewFromAJob) {
    service->commerce = someOverview();
    controller.refresh();
    EXPECT_TRUE(controller.isBusy());
    EXPECT_EQ(controller.overview(), CloudCommerceOverview::empty());
    settle();
    EXPECT_FALSE(controller.isBusy());
    EXPECT_EQ(controller.overview(), service->commerce);
    EXPECT_EQ(controller.message(), std::nullopt);
}

TEST_F(CloudCommerceControllerTest, ACallWhileBusyIsTurnedAwayWithoutEffect) {
    controller.refresh();
    bool done = false;
    controller.revokeDevice(CloudDevice{}, [&] { done = true; });
    EXPECT_TRUE(done);
    settle();
    EXPECT_EQ(service->calls, std::vector<std::string>{"commerceOverview"});
    EXPECT_EQ(controller.message(), std::nullopt);
}

TEST_F(CloudCommerceControllerTest, ResendSecondsRoundUpForTheTrimmedNumberOnly) {
    EXPECT_EQ(controller.resendSeconds("13800008000", kStart), 0);  // nothing asked since the reset
    controller.requestCode(" 13800008000\n", P::reauthenticate);
    settle();
    EXPECT_EQ(service->lastPhone, "13800008000");
    EXPECT_EQ(controller.resendAt(" 13800008000"), kStart.addingSeconds(60));
    EXPECT_EQ(controller.message(), C::kCodeSentMessage);
    struct Case {
        double after;
        int seconds;
    };
    for (const Case c : {Case{0, 60}, Case{0.8, 60}, Case{59.6, 1}, Case{60, 0}, Case{75, 0}}) {
        SCOPED_TRACE(c.after);
        EXPECT_EQ(controller.resendSeconds("13800008000 ", kStart.addingSeconds(c.after)), c.seconds);
    }
    EXPECT_EQ(controller.resendSeconds("13900009000", kStart), 0);
}

TEST_F(CloudCommerceControllerTest, ASecondRequestWithinTheWaitSendsNothing) {
    controller.requestCode("13800008000", P::reauthenticate);
    settle();
    service->calls.clear();
    clock.advance(10);
    controller.requestCode("  13800008000 ", P::changePhone);
    settle();
    EXPECT_TRUE(service->calls.empty());
    EXPECT_EQ(controller.message(), C::kCodeSentMessage);
    // Another number is sent at once and counts its own wait; the first one's
    // keeps running, and a request for it is still turned away.
    controller.requestCode("13900009000", P::changePhone);
    settle();
    EXPECT_EQ(service->calls, std::vector<std::string>{"requestSecurityCode changePhone"});
    EXPECT_EQ(controller.resendSeconds("13800008000", clock.now()), 50);
    EXPECT_EQ(controller.resendSeconds("13900009000", clock.now()), 60);
    service->calls.clear();
    controller.requestCode("13800008000", P::reauthenticate);
    settle();
    EXPECT_TRUE(service->calls.empty());
    clock.advance(50);
    EXPECT_EQ(controller.resendSeconds("13800008000", clock.now()), 0);
    EXPECT_EQ(controller.resendSeconds("13900009000", clock.now()), 10);
    // A reset forgets every wait.
    controller.reset();
    EXPECT_EQ(controller.resendSeconds("13900009000", clock.now()), 0);
}

TEST_F(CloudCommerceControllerTest, VerificationNeedsTheChallengeOfTheNumberAndPurpose) {
    controller.requestCode("13800008000", P::reauthenticate);
    settle();
    service->calls.clear();
    controller.verifyCode("13900009000", "1", P::reauthenticate);
    EXPECT_EQ(controller.message(), C::kChallengeMissingMessage);
    controller.verifyCode("13800008000", "1", P::changePhone);
    EXPECT_EQ(controller.message(), C::kChallengeMissingMessage);
    settle();
    EXPECT_TRUE(service->calls.empty());

    // A wrong code keeps the challenge; the right one then passes without a new request.
    service->failures["verifySecurityCode reauthenticate"] = serviceError("INVALID_CODE");
    controller.verifyCode(" 13800008000 ", " 000000", P::reauthenticate);
    settle();
    EXPECT_EQ(controller.message(), "验证码无效或已失效，请重新获取。");
    service->failures.clear();
    clock.advance(3);
    controller.verifyCode("13800008000", "123456\n", P::reauthenticate);
    settle();
    EXPECT_EQ(service->lastCode, "123456");
    EXPECT_EQ(service->lastNewPhone, std::nullopt);
    EXPECT_EQ(controller.message(), C::kReauthenticatedMessage);
    EXPECT_EQ(controller.securityVerifiedAt(), kStart.addingSeconds(3));
    // Used up: a second verification needs a new code.
    controller.verifyCode("13800008000", "123456", P::reauthenticate);
    EXPECT_EQ(controller.message(), C::kChallengeMissingMessage);
}

TEST_F(CloudCommerceControllerTest, AChangePhoneRequestReplacesThePendingReauthentication) {
    controller.requestCode("13800008000", P::reauthenticate);
    settle();
    controller.requestCode("13900009000", P::changePhone);
    settle();
    controller.verifyCode("13800008000", "1", P::reauthenticate);
    EXPECT_EQ(controller.message(), C::kChallengeMissingMessage);
}

TEST_F(CloudCommerceControllerTest, APhoneChangeEndsWithItsMessageAfterTheRefresh) {
    service->commerce = someOverview();
    controller.requestCode("13900009000", P::changePhone);
    settle();
    controller.verifyCode("13900009000 ", "654321", P::changePhone);
    settle();
    EXPECT_EQ(service->lastNewPhone, "13900009000");
    EXPECT_EQ(service->calls.back(), "commerceOverview");
    EXPECT_EQ(controller.overview(), service->commerce);
    EXPECT_EQ(controller.message(), C::kPhoneChangedMessage);
    EXPECT_EQ(controller.securityVerifiedAt(), std::nullopt);
}

TEST_F(CloudCommerceControllerTest, ResetDuringARefreshCutsItOff) {
    service->commerce = someOverview();
    service->failures["commerceOverview"] = serviceError("REAUTH_REQUIRED");
    controller.refresh();
    controller.reset();
    EXPECT_FALSE(controller.isBusy());
    settle();
    EXPECT_EQ(controller.overview(), CloudCommerceOverview::empty());
    EXPECT_EQ(controller.message(), std::nullopt);
    EXPECT_FALSE(controller.isBusy());

    service->failures.clear();
    controller.refresh();
    controller.reset();
    settle();
    EXPECT_EQ(controller.overview(), CloudCommerceOverview::empty());
}

TEST_F(CloudCommerceControllerTest, ResetForgetsTheChallengeAndTheCountdown) {
    controller.requestCode("13800008000", P::reauthenticate);
    settle();
    controller.reset();
    EXPECT_EQ(controller.resendSeconds("13800008000", clock.now()), 0);
    controller.verifyCode("13800008000", "1", P::reauthenticate);
    EXPECT_EQ(controller.message(), C::kChallengeMissingMessage);
}

TEST_F(CloudCommerceControllerTest, FailuresShowTheServiceTextOrTheOpenOutcomeText) {
    service->failures["startPurchase"] = std::make_exception_ptr(ConnectionLost());
    controller.purchase(CloudPlan{}, CloudCapabilities{});
    settle();
    EXPECT_EQ(controller.message(), C::kOutcomeOpenMessage);
    EXPECT_EQ(service->count("commerceOverview"), 0);  // no refresh after a failure

    service->failures["startPurchase"] = serviceError("PENDING_ORDER_EXISTS");
    controller.purchase(CloudPlan{}, CloudCapabilities{});
    settle();
    EXPECT_EQ(controller.message(), CloudServiceError::serviceMessage("PENDING_ORDER_EXISTS"));

    service->failures.clear();
    controller.purchase(CloudPlan{}, CloudCapabilities{});
    settle();
    EXPECT_EQ(service->calls.back(), "commerceOverview");
    EXPECT_EQ(controller.message(), std::nullopt);
}

TEST_F(CloudCommerceControllerTest, DeletionInvalidatesEvenWhenTurnedAway) {
    controller.refresh();
    controller.deleteAccount("注销");
    EXPECT_EQ(service->invalidations, 1);
    settle();
    EXPECT_EQ(service->count("deleteAccount"), 0);

    // Allowed: the word goes as typed, and success resets everything.
    service->commerce = someOverview();
    controller.refresh();
    settle();
    controller.deleteAccount("注销");
    settle();
    EXPECT_EQ(service->invalidations, 2);
    EXPECT_EQ(service->lastConfirmation, "注销");
    EXPECT_EQ(controller.overview(), CloudCommerceOverview::empty());

    // Refused: the overview stays and the service's text shows.
    service->commerce = someOverview();
    controller.refresh();
    settle();
    service->failures["deleteAccount"] = serviceError("DELETE_CONFIRMATION_REQUIRED");
    controller.deleteAccount("注销 ");
    settle();
    EXPECT_EQ(service->lastConfirmation, "注销 ");
    EXPECT_EQ(controller.message(), "请输入“注销”确认操作。");
    EXPECT_EQ(controller.overview(), service->commerce);
}

TEST_F(CloudCommerceControllerTest, RevocationRefreshesOnlyAfterSuccess) {
    service->failures["revokeDevice"] = serviceError("DEVICE_REVOKE_FAILED");
    controller.revokeDevice(CloudDevice{});
    settle();
    EXPECT_EQ(service->count("commerceOverview"), 0);
    service->failures.clear();
    controller.revokeDevice(CloudDevice{});
    settle();
    EXPECT_EQ(service->calls.back(), "commerceOverview");
}

TEST_F(CloudCommerceControllerTest, RedemptionReportsAndNamesWhetherItWasNew) {
    struct Case {
        bool already;
        const char* message;
    };
    for (const Case c : {Case{false, C::kInvitationRedeemedMessage}, Case{true, C::kInvitationAlreadyRedeemedMessage}}) {
        service->receipt.alreadyRedeemed = c.already;
        std::optional<bool> result;
        controller.redeem(" CODE-1 ", [&](bool ok) { result = ok; });
        settle();
        EXPECT_EQ(service->lastCode, " CODE-1 ");  // the service trims it
        EXPECT_EQ(result, true);
        EXPECT_EQ(controller.message(), c.message);
        EXPECT_EQ(service->calls.back(), "commerceOverview");
    }
    service->failures["redeemInvitation"] = serviceError("INVITATION_INVALID");
    std::optional<bool> result;
    controller.redeem("X", [&](bool ok) { result = ok; });
    settle();
    EXPECT_EQ(result, false);
    EXPECT_EQ(controller.message(), CloudServiceError::serviceMessage("INVITATION_INVALID"));
}

TEST_F(CloudCommerceControllerTest, TheDevelopmentServiceSaysItsCodeIsSimulated) {
    CloudWorld development(true);
    CloudCommerceController c(development.commerceDependencies());
    c.requestCode("13800008000", P::reauthenticate);
    development.settle();
    EXPECT_EQ(c.message(), C::kDevelopmentCodeMessage);
}

}  // namespace
}  // namespace quenby::app
