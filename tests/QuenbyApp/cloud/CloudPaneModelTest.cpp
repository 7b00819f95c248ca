#include <gtest/gtest.h>

#include "CloudControllerWorld.h"
#include "QuenbyApp/cloud/CloudAccountManagementPaneModel.h"
#include "QuenbyApp/cloud/CloudAccountPaneModel.h"
#include "QuenbyApp/cloud/CloudMembershipPaneModel.h"

namespace quenby::app {
namespace {

using namespace cloud_testing;
using P = CloudSecurityPurpose;

// ---- The account pane ----

struct CloudAccountPaneModelTest : ::testing::Test, CloudWorld {
    CloudAccountController controller{accountDependencies()};
    CloudAccountPaneModel pane{controller};

    // The service reports a change of this root, as it does after its operations.
    void announce(const CloudAccountSnapshot& s) {
        service->account = s;
        center.post(notifications::cloudAccountDidChange, service->rootPath());
        settle();
    }

    // Signed out on a service: the pane shows its sign-in fields with a number
    // typed; `redraws` counts the pane's changes from then on.
    void showSignInFields(int& redraws) {
        CloudAccountSnapshot s = CloudAccountSnapshot::empty();
        s.endpoint = "https://cloud.example.cn/";
        service->account = s;
        controller.refresh();
        settle();
        pane.addChangeObserver([&redraws] { ++redraws; });
        pane.appear();
        pane.setPhone("13800008000");
    }
};

TEST_F(CloudAccountPaneModelTest, AppearingLoadsOnceAndRunsTheCommerceForTheAccount) {
    service->account = readyAccount();
    pane.appear();
    settle();
    EXPECT_EQ(service->count("refreshAccount"), 1);
    // The account was not loaded when the pane appeared: the commerce reset
    // ran then; the account's arrival (another destination) runs it again.
    EXPECT_EQ(service->count("commerceOverview"), 1);

    service->calls.clear();
    pane.disappear();
    pane.appear();
    settle();
    EXPECT_EQ(service->count("refreshAccount"), 0);  // loaded already
    EXPECT_EQ(service->count("commerceOverview"), 1);
}

TEST_F(CloudAccountPaneModelTest, NewTermsUntickAndAnotherAccountClearsTheCode) {
    service->account = readyAccount();
    controller.refresh();
    settle();
    pane.appear();
    settle();
    pane.setPhone("13800008000");
    pane.setCode("123456");
    pane.setReviewed(true);

    CloudAccountSnapshot s = readyAccount();
    s.capabilities->privacyVersion = "2025-02";
    announce(s);
    EXPECT_FALSE(pane.fields().reviewed);
    EXPECT_EQ(pane.fields().code, "123456");

    pane.setReviewed(true);
    service->calls.clear();
    CloudAccountSnapshot signedOut = CloudAccountSnapshot::empty();
    signedOut.endpoint = s.endpoint;
    announce(signedOut);
    EXPECT_FALSE(pane.fields().reviewed);
    EXPECT_EQ(pane.fields().code, "");
    EXPECT_EQ(pane.fields().phone, "13800008000");  // survives sign-out
    // Reset, and not refreshed while signed out.
    EXPECT_EQ(service->count("commerceOverview"), 0);
    EXPECT_EQ(pane.commerce().overview(), CloudCommerceOverview::empty());
}

TEST_F(CloudAccountPaneModelTest, UnitsRefreshTheCommerceOnlyWhileSignedIn) {
    service->account = readyAccount();
    controller.refresh();
    settle();
    pane.appear();
    settle();
    service->calls.clear();
    CloudAccountSnapshot s = readyAccount();
    s.availableUnits = 5;
    announce(s);
    EXPECT_EQ(service->count("commerceOverview"), 1);

    CloudAccountSnapshot out = CloudAccountSnapshot::empty();
    announce(out);
    service->calls.clear();
    out.availableUnits = 9;
    announce(out);
    EXPECT_EQ(service->count("commerceOverview"), 0);
}

TEST_F(CloudAccountPaneModelTest, TheEndpointFieldFollowsTheSnapshot) {
    CloudAccountSnapshot s = CloudAccountSnapshot::empty();
    s.endpoint = "http://127.0.0.1:8080/";
    service->account = s;
    controller.refresh();
    settle();
    pane.appear();
    EXPECT_EQ(pane.fields().endpoint, "http://127.0.0.1:8080/");
    pane.setEndpoint("http://localhost:9");
    s.endpoint.reset();
    announce(s);
    EXPECT_EQ(pane.fields().endpoint, "");
}

TEST_F(CloudAccountPaneModelTest, TheCountdownTicksOnlyWhileTheSignInFieldsShow) {
    int redraws = 0;
    showSignInFields(redraws);
    pane.requestCode();
    settle();
    EXPECT_EQ(pane.presentation().account.codeButton.title, "60 秒后重发");
    redraws = 0;
    main.advance(1);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(pane.presentation().account.codeButton.title, "59 秒后重发");
    main.advance(59);
    EXPECT_EQ(pane.presentation().account.codeButton.title, "获取验证码");
    EXPECT_TRUE(pane.presentation().account.codeButton.enabled);

    pane.disappear();
    redraws = 0;
    main.advance(5);
    EXPECT_EQ(redraws, 0);
}

// An idle pane costs nothing: the one-second tick runs only while a resend
// wait counts down, and stops with one last redraw when it has run out.
TEST_F(CloudAccountPaneModelTest, TheTickRunsOnlyWhileTheWaitCounts) {
    int redraws = 0;
    showSignInFields(redraws);
    settle();
    redraws = 0;
    main.advance(30);
    EXPECT_EQ(redraws, 0) << "no code asked for: nothing to count";
    EXPECT_EQ(main.pendingCount(), 0u);

    pane.requestCode();
    settle();
    main.advance(60);
    EXPECT_EQ(pane.presentation().account.codeButton.title, "获取验证码");
    redraws = 0;
    main.advance(30);
    EXPECT_EQ(redraws, 0) << "the wait has run out";
    EXPECT_EQ(main.pendingCount(), 0u);
}

TEST_F(CloudAccountPaneModelTest, ButtonsCallTheController) {
    service->account = readyAccount();
    service->account.isAuthorized = false;
    controller.refresh();
    settle();
    pane.appear();
    settle();
    service->calls.clear();
    pane.authorize();
    settle();
    EXPECT_EQ(service->lastReviewed, service->account.capabilities);

    service->account = readyAccount();
    controller.refresh();
    settle();
    service->calls.clear();
    pane.verifyOrRefresh();  // verified already: a refresh
    settle();
    EXPECT_EQ(service->count("refreshAccount"), 1);
    EXPECT_EQ(service->count("verifyConnection"), 0);
}

TEST_F(CloudAccountPaneModelTest, EachButtonPutsItsAnswerInItsOwnSection) {
    service->account = readyAccount();
    service->account.verifiedAt.reset();
    pane.appear();
    settle();
    EXPECT_EQ(pane.presentation().feedbackArea, CloudAccountPaneArea::account) << "the first load's";
    service->failures["verifyConnection"] = serviceError("SERVICE_UNAVAILABLE");
    pane.verifyOrRefresh();
    settle();
    EXPECT_EQ(pane.presentation().feedbackArea, CloudAccountPaneArea::consent);
    EXPECT_TRUE(pane.presentation().message.has_value());
    pane.refresh();  // "刷新状态"
    settle();
    EXPECT_EQ(pane.presentation().feedbackArea, CloudAccountPaneArea::account);
    pane.refresh(CloudAccountPaneArea::consent);  // "刷新服务状态"
    EXPECT_EQ(pane.presentation().feedbackArea, CloudAccountPaneArea::consent);
    pane.selectMode(ModelExecutionMode::local);
    settle();
    EXPECT_EQ(pane.presentation().feedbackArea, CloudAccountPaneArea::mode);
    pane.logout();
    settle();
    EXPECT_EQ(pane.presentation().feedbackArea, CloudAccountPaneArea::account);
}

// The account record the refresh fetches lists the devices and entitlements
// the commerce panes show: every refresh button brings those along, without
// "刷新权益与原订单".
TEST_F(CloudAccountPaneModelTest, RefreshingTheAccountRefreshesWhatThePanesShowOfIt) {
    service->account = readyAccount();
    const CloudDevice self{Uuid::random(), "这台电脑", "", "", std::nullopt};
    service->commerce.currentDeviceId = self.id;
    service->commerce.devices = {self};
    controller.refresh();
    settle();
    pane.appear();
    settle();
    ASSERT_EQ(pane.commerce().overview(), service->commerce);
    const std::vector<std::pair<std::string, std::function<void()>>> buttons{
        {"刷新状态", [&] { pane.refresh(); }},
        {"刷新服务状态", [&] { pane.refresh(CloudAccountPaneArea::consent); }},
        {"刷新连接与权益状态", [&] { pane.verifyOrRefresh(); }},
    };
    for (const auto& [name, press] : buttons) {
        SCOPED_TRACE(name);
        service->commerce.devices = {self, CloudDevice{Uuid::random(), name, "", "", std::nullopt}};
        service->calls.clear();
        press();
        settle();
        EXPECT_EQ(service->calls, (std::vector<std::string>{"refreshAccount", "snapshot", "commerceOverview"}));
        EXPECT_EQ(pane.commerce().overview(), service->commerce);
    }

    // A refresh that failed brings nothing along.
    service->failures["refreshAccount"] = serviceError("SERVICE_UNAVAILABLE");
    service->calls.clear();
    pane.refresh();
    settle();
    EXPECT_EQ(service->count("commerceOverview"), 0);
}

// After the deletion the commerce panes are gone with the account: the sign-in
// form it leaves says the account was deleted and what stays here.
TEST_F(CloudAccountPaneModelTest, ADeletedAccountIsSaidOnTheSignInForm) {
    service->account = readyAccount();
    controller.refresh();
    settle();
    pane.appear();
    settle();
    CloudAccountManagementPaneModel management{pane.commerce()};
    CloudAccountSnapshot out = CloudAccountSnapshot::empty();
    out.endpoint = readyAccount().endpoint;

    // Refused: the answer stays in the management pane.
    service->failures["deleteAccount"] = serviceError("REAUTH_REQUIRED");
    management.openDeletion();
    management.setConfirmation("注销");
    management.confirmDeletion();
    settle();
    EXPECT_EQ(pane.presentation().message, std::nullopt);

    service->failures.clear();
    service->during["deleteAccount"] = [&] {
        service->account = out;
        center.post(notifications::cloudAccountDidChange, service->rootPath());
    };
    management.openDeletion();
    management.setConfirmation("注销");
    management.confirmDeletion();
    settle();
    const CloudAccountPanePresentation shown = pane.presentation();
    EXPECT_FALSE(controller.snapshot().isSignedIn);
    EXPECT_EQ(shown.feedbackArea, CloudAccountPaneArea::account);
    EXPECT_EQ(shown.message, CloudAccountController::kAccountDeletedMessage);

    // The next action's answer takes its place.
    pane.setPhone("13800008000");
    pane.requestCode();
    settle();
    EXPECT_EQ(pane.presentation().message, CloudAccountController::kCodeSentMessage);
}

// ---- The membership pane ----

struct CloudMembershipPaneModelTest : ::testing::Test, CloudWorld {
    CloudCommerceController commerce{commerceDependencies()};
    CloudMembershipPaneModel pane{commerce};

    static CloudPurchaseOrder order(const std::string& status, int64_t pollAfterMs) {
        CloudPurchaseOrder o;
        o.orderId = Uuid::random();
        o.status = status;
        o.expiresAt = "2030-01-01T00:00:00Z";
        o.pollAfterMs = pollAfterMs;
        return o;
    }
    void showOrder(const CloudPurchaseOrder& o) {
        service->commerce.order = o;
        commerce.refresh();
        settle();
    }
};

TEST_F(CloudMembershipPaneModelTest, APendingOrderIsPolledAtTheServicesPaceUntilSettled) {
    showOrder(order("pending", 12000));
    pane.appear();
    EXPECT_TRUE(pane.isPolling());
    EXPECT_EQ(pane.pollWaitSeconds(), 12);
    service->calls.clear();
    main.advance(11.9);
    EXPECT_EQ(service->count("commerceOverview"), 0);
    main.advance(0.1);
    EXPECT_EQ(service->count("commerceOverview"), 1);

    // The service asks for a slower pace: clamped to 30 seconds.
    service->commerce.order->pollAfterMs = 90000;
    main.advance(12);
    EXPECT_EQ(pane.pollWaitSeconds(), 30);
    service->commerce.order->status = "paid";
    main.advance(30);
    EXPECT_EQ(service->count("commerceOverview"), 3);
    EXPECT_FALSE(pane.isPolling());
    EXPECT_EQ(pane.presentation().order->header, "原订单 · 支付成功");
    main.advance(120);
    EXPECT_EQ(service->count("commerceOverview"), 3);
}

TEST_F(CloudMembershipPaneModelTest, AFailedPollRefreshStopsUntilANewOrder) {
    showOrder(order("creating", 0));
    pane.appear();
    EXPECT_EQ(pane.pollWaitSeconds(), 5);
    service->failures["commerceOverview"] = serviceError("NETWORK");
    main.advance(5);
    EXPECT_FALSE(pane.isPolling());
    EXPECT_TRUE(commerce.message().has_value());

    // A successful manual refresh does not restart it.
    service->failures.clear();
    service->calls.clear();
    pane.refresh();
    settle();
    main.advance(60);
    EXPECT_EQ(service->count("commerceOverview"), 1);

    // A new order does.
    service->commerce.order = order("pending", 2000);
    pane.refresh();
    settle();
    EXPECT_TRUE(pane.isPolling());
    EXPECT_EQ(pane.pollWaitSeconds(), 5);
}

TEST_F(CloudMembershipPaneModelTest, NoPollingWithoutAPendingOrderOrOffScreen) {
    pane.appear();
    EXPECT_FALSE(pane.isPolling());
    showOrder(order("pending", 2000));
    EXPECT_TRUE(pane.isPolling());
    pane.disappear();
    service->calls.clear();
    main.advance(60);
    EXPECT_TRUE(service->calls.empty());
    EXPECT_EQ(main.pendingCount(), 0u);
}

TEST_F(CloudMembershipPaneModelTest, TheReviewSheetClosesAfterEveryAttempt) {
    const CloudPlan plan = monthPlan();
    pane.setAccepted(true);
    pane.openReview(plan);
    EXPECT_FALSE(pane.fields().accepted);  // unticked every time
    pane.setAccepted(true);
    // Without capabilities nothing happens.
    pane.createOrder();
    settle();
    EXPECT_TRUE(pane.fields().selectedPlan.has_value());
    EXPECT_EQ(service->count("startPurchase"), 0);

    pane.setCapabilities(*readyAccount().capabilities);
    // Turned away because a refresh runs: closes with no order and no message.
    commerce.refresh();
    pane.createOrder();
    EXPECT_FALSE(pane.fields().selectedPlan.has_value());
    settle();
    EXPECT_EQ(service->count("startPurchase"), 0);
    EXPECT_EQ(commerce.message(), std::nullopt);

    pane.openReview(plan);
    pane.setAccepted(true);
    pane.createOrder();
    EXPECT_TRUE(pane.fields().selectedPlan.has_value());
    settle();
    EXPECT_FALSE(pane.fields().selectedPlan.has_value());
    EXPECT_EQ(service->lastReviewed, readyAccount().capabilities);
}

TEST_F(CloudMembershipPaneModelTest, TheInvitationCodeClearsOnSuccessAndOnAnotherDevice) {
    pane.setInvitationCode(" CODE ");
    service->failures["redeemInvitation"] = serviceError("INVITATION_INVALID");
    pane.redeem();
    settle();
    EXPECT_EQ(pane.fields().invitationCode, " CODE ");
    service->failures.clear();
    pane.redeem();
    settle();
    EXPECT_EQ(pane.fields().invitationCode, "");

    pane.setInvitationCode("OTHER");
    service->commerce.currentDeviceId = Uuid::random();
    commerce.refresh();
    settle();
    EXPECT_EQ(pane.fields().invitationCode, "");
}

// ---- The management pane ----

struct CloudManagementPaneModelTest : ::testing::Test, CloudWorld {
    CloudCommerceController commerce{commerceDependencies()};
    CloudAccountManagementPaneModel pane{commerce};
};

TEST_F(CloudManagementPaneModelTest, RevocationConfirmationClosesAtOnceAndRevokesThatDevice) {
    CloudDevice other{Uuid::random(), "办公室", "", "", std::nullopt};
    pane.askToRevoke(other);
    EXPECT_TRUE(pane.presentation().showsRevokeConfirmation);
    pane.confirmRevoke();
    EXPECT_FALSE(pane.presentation().showsRevokeConfirmation);
    settle();
    EXPECT_EQ(service->count("revokeDevice"), 1);
    pane.askToRevoke(other);
    pane.dismissRevoke();
    pane.confirmRevoke();
    settle();
    EXPECT_EQ(service->count("revokeDevice"), 1);
}

TEST_F(CloudManagementPaneModelTest, TheDeletionSheetOpensEmptyAndClosesWhateverTheOutcome) {
    pane.openDeletion();
    pane.setConfirmation("注销");
    pane.cancelDeletion();
    pane.openDeletion();
    EXPECT_EQ(pane.fields().confirmation, "");
    EXPECT_FALSE(pane.presentation().confirmDeletionEnabled);
    pane.setConfirmation("注销");
    EXPECT_TRUE(pane.presentation().confirmDeletionEnabled);
    service->failures["deleteAccount"] = serviceError("REAUTH_REQUIRED");
    pane.confirmDeletion();
    settle();
    EXPECT_FALSE(pane.presentation().showsDeletionSheet);
    EXPECT_EQ(commerce.message(), "请先用当前绑定号码完成安全验证，再执行此操作。");
}

TEST_F(CloudManagementPaneModelTest, AnswersStayWithThePaneWhoseButtonWasPressed) {
    CloudMembershipPaneModel membership{commerce};
    pane.setPhone(P::changePhone, "13900139000");
    pane.requestCode(P::changePhone);
    settle();
    ASSERT_TRUE(pane.presentation().message.has_value());
    EXPECT_EQ(pane.presentation().message->action, CloudCommerceAction::phoneChange);
    EXPECT_EQ(membership.presentation().message, std::nullopt) << "not in the membership card";

    service->failures["commerceOverview"] = serviceError("SERVICE_UNAVAILABLE");
    membership.refresh();
    settle();
    EXPECT_EQ(pane.presentation().message, std::nullopt);
    ASSERT_TRUE(membership.presentation().message.has_value());
    EXPECT_EQ(membership.presentation().message->action, CloudCommerceAction::overview);

    // A revocation's follow-up refresh that fails answers the revocation, under the devices.
    service->failures.erase("commerceOverview");
    CloudDevice other;
    other.id = Uuid::random();
    pane.askToRevoke(other);
    service->during["revokeDevice"] = [this] {
        service->failures["commerceOverview"] = serviceError("SERVICE_UNAVAILABLE");
    };
    pane.confirmRevoke();
    settle();
    ASSERT_TRUE(pane.presentation().message.has_value());
    EXPECT_EQ(pane.presentation().message->action, CloudCommerceAction::devices);
}

TEST_F(CloudManagementPaneModelTest, TheTickRunsOnlyWhileAStepsWaitCounts) {
    int redraws = 0;
    pane.addChangeObserver([&] { ++redraws; });
    pane.appear();
    pane.setPhone(P::reauthenticate, "13800008000");
    redraws = 0;
    main.advance(30);
    EXPECT_EQ(redraws, 0) << "no code asked for";
    EXPECT_EQ(main.pendingCount(), 0u);

    pane.requestCode(P::reauthenticate);
    settle();
    redraws = 0;
    main.advance(1);
    EXPECT_EQ(redraws, 1);
    // Another number shows no countdown: nothing to redraw.
    pane.setPhone(P::reauthenticate, "13700007000");
    redraws = 0;
    main.advance(5);
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(main.pendingCount(), 0u);
    // The number again, its wait still counting: the tick resumes until it has run out.
    pane.setPhone(P::reauthenticate, "13800008000");
    main.advance(1);
    EXPECT_EQ(pane.presentation().current.codeButtonTitle, "53 秒后重发");
    main.advance(60);
    EXPECT_EQ(pane.presentation().current.codeButtonTitle, "获取验证码");
    EXPECT_EQ(main.pendingCount(), 0u);
}

// The two steps share the one challenge, but each number keeps its wait: a
// code for the new number leaves the bound number's countdown running.
TEST_F(CloudManagementPaneModelTest, BothStepsShareOneChallengeButEachNumberKeepsItsCountdown) {
    pane.appear();
    pane.setPhone(P::reauthenticate, "13800008000");
    pane.setPhone(P::changePhone, "13900009000");
    pane.requestCode(P::reauthenticate);
    settle();
    EXPECT_EQ(pane.presentation().current.codeButtonTitle, "60 秒后重发");
    EXPECT_EQ(pane.presentation().change.codeButtonTitle, "获取验证码");
    main.advance(1);
    EXPECT_EQ(pane.presentation().current.codeButtonTitle, "59 秒后重发");
    pane.requestCode(P::changePhone);
    settle();
    EXPECT_EQ(pane.presentation().current.codeButtonTitle, "59 秒后重发");
    EXPECT_FALSE(pane.presentation().current.codeButtonEnabled);
    EXPECT_EQ(pane.presentation().change.codeButtonTitle, "60 秒后重发");
    pane.setCode(P::reauthenticate, "123456");
    pane.verifyCode(P::reauthenticate);
    EXPECT_EQ(commerce.message(), "请先为当前号码和操作获取验证码。");
    // Editing the number ends that step's countdown display.
    pane.setPhone(P::changePhone, "13700007000");
    EXPECT_EQ(pane.presentation().change.codeButtonTitle, "获取验证码");
    main.advance(59);
    EXPECT_EQ(pane.presentation().current.codeButtonTitle, "获取验证码");
    EXPECT_EQ(main.pendingCount(), 0u) << "no tick once no wait counts";
}

// The bound number's verification holds ten minutes: its note stays under the
// step while the new number's code is asked for and answered, then goes.
TEST_F(CloudManagementPaneModelTest, TheVerificationNoteStaysWhileItHolds) {
    int redraws = 0;
    pane.addChangeObserver([&] { ++redraws; });
    pane.appear();
    pane.setPhone(P::reauthenticate, "13800008000");
    pane.setPhone(P::changePhone, "13900009000");
    pane.requestCode(P::reauthenticate);
    settle();
    EXPECT_EQ(pane.presentation().securityNote, std::nullopt);
    pane.setCode(P::reauthenticate, "123456");
    pane.verifyCode(P::reauthenticate);
    settle();
    const std::optional<std::string> note = CloudCommerceController::kReauthenticatedMessage;
    EXPECT_EQ(pane.presentation().securityNote, note);
    EXPECT_EQ(pane.presentation().message, std::nullopt) << "said once, by the note";

    main.advance(30);
    pane.requestCode(P::changePhone);
    settle();
    const CloudAccountManagementPresentation asked = pane.presentation();
    EXPECT_EQ(asked.securityNote, note);
    ASSERT_TRUE(asked.message.has_value());
    EXPECT_EQ(asked.message->text, CloudCommerceController::kCodeSentMessage);
    service->failures["verifySecurityCode changePhone"] = serviceError("INVALID_CODE");
    pane.setCode(P::changePhone, "000000");
    pane.verifyCode(P::changePhone);
    settle();
    EXPECT_EQ(pane.presentation().securityNote, note);

    // Ten minutes after the verification the note goes, redrawn by itself.
    main.advance(569);
    EXPECT_EQ(pane.presentation().securityNote, note);
    redraws = 0;
    main.advance(1);
    EXPECT_EQ(pane.presentation().securityNote, std::nullopt);
    EXPECT_GE(redraws, 1);
    EXPECT_EQ(main.pendingCount(), 0u);
}

}  // namespace
}  // namespace quenby::app
