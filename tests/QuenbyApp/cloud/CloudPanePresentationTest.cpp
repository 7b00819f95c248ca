#include <gtest/gtest.h>

#include "CloudControllerWorld.h"
#include "QuenbyApp/cloud/CloudAccountManagementPresentation.h"
#include "QuenbyApp/cloud/CloudAccountPanePresentation.h"
#include "QuenbyApp/cloud/CloudCountdown.h"
#include "QuenbyApp/cloud/CloudMembershipPresentation.h"

namespace quenby::app {
namespace {

using namespace cloud_testing;
using State = CloudAccountSectionState;

CloudAccountPaneInput signedOut() {
    CloudAccountPaneInput in;
    in.snapshot.endpoint = "https://cloud.example.cn/";
    in.hasLoaded = true;
    in.now = kStart;
    in.timeZoneID = "Asia/Shanghai";
    return in;
}

CloudAccountPaneInput signedIn() {
    CloudAccountPaneInput in = signedOut();
    in.snapshot = readyAccount();
    return in;
}

// ---- Countdown ----

TEST(CloudCountdown, SecondsRoundUpAndTheTitleFollows) {
    struct Case {
        double ahead;
        int seconds;
        const char* title;
    };
    const Case cases[] = {
        {-5, 0, "获取验证码"}, {0, 0, "获取验证码"}, {0.2, 1, "1 秒后重发"},
        {0.4, 1, "1 秒后重发"}, {59.2, 60, "60 秒后重发"}, {60, 60, "60 秒后重发"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ahead);
        const int seconds = cloudSecondsUntil(kStart.addingSeconds(c.ahead), kStart);
        EXPECT_EQ(seconds, c.seconds);
        EXPECT_EQ(cloudCodeButtonTitle(seconds), c.title);
    }
}

TEST(CloudCountdown, TheTickerTicksEverySecondUntilStopped) {
    ManualClock clock(kStart);
    ManualScheduler main(clock);
    int ticks = 0;
    CloudCountdownTicker ticker(main, [&] { ++ticks; });
    main.advance(5);
    EXPECT_EQ(ticks, 0);
    ticker.start();
    ticker.start();  // keeps its phase
    main.advance(3.5);
    EXPECT_EQ(ticks, 3);
    ticker.stop();
    main.advance(10);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(main.pendingCount(), 0u);
}

// ---- The account section ----

TEST(CloudAccountPanePresentation, TheAccountSectionTakesOneOfThreeStates) {
    CloudAccountPaneInput none;
    none.now = kStart;
    const auto notConfigured = cloudAccountPanePresentation(none);
    EXPECT_EQ(notConfigured.account.state, State::notConfigured);
    EXPECT_TRUE(notConfigured.account.reloadEnabled);
    EXPECT_FALSE(notConfigured.consent.has_value());
    EXPECT_FALSE(notConfigured.showsCommercePanes);
    EXPECT_FALSE(notConfigured.development.has_value());

    EXPECT_EQ(cloudAccountPanePresentation(signedOut()).account.state, State::signedOut);
    EXPECT_FALSE(cloudAccountPanePresentation(signedOut()).consent.has_value());

    CloudAccountPaneInput in = signedIn();
    const auto p = cloudAccountPanePresentation(in);
    EXPECT_EQ(p.account.state, State::signedIn);
    EXPECT_EQ(p.account.accountLabel, "尾号 8000 的账号");
    EXPECT_EQ(p.account.availableUnits, "12,345 单位");
    EXPECT_TRUE(p.account.refreshEnabled);
    EXPECT_TRUE(p.consent.has_value());
    EXPECT_TRUE(p.showsCommercePanes);
    in.snapshot.accountLabel.reset();
    in.isBusy = true;
    const auto busy = cloudAccountPanePresentation(in);
    EXPECT_EQ(busy.account.accountLabel, "已登录");
    EXPECT_FALSE(busy.account.refreshEnabled);
    EXPECT_TRUE(busy.showsProgress);
}

// The picker may choose the cloud without an address; the mode section then
// says that it is not configured and that the local agents still work.
TEST(CloudAccountPanePresentation, TheCloudChosenWithoutAnAddressIsSaidUnderThePicker) {
    const struct {
        ModelExecutionMode mode;
        bool withAddress;
        bool notice;
    } cases[] = {
        {ModelExecutionMode::cloud, false, true},
        {ModelExecutionMode::local, false, false},
        {ModelExecutionMode::cloud, true, false},
        {ModelExecutionMode::local, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.mode == ModelExecutionMode::cloud ? "cloud" : "local") << " " << c.withAddress);
        CloudAccountPaneInput in = signedOut();
        in.snapshot.mode = c.mode;
        if (!c.withAddress) in.snapshot.endpoint.reset();
        const auto p = cloudAccountPanePresentation(in);
        EXPECT_EQ(p.showsCloudUnconfigured, c.notice);
        EXPECT_EQ(p.mode, c.mode) << "the picker shows the mode whatever the address";
    }
}

TEST(CloudAccountPanePresentation, TheCodeButtonCountsDownAndNeedsANumber) {
    struct Case {
        double ahead;
        std::string phone;
        bool busy;
        const char* title;
        bool enabled;
    };
    const Case cases[] = {
        {-1, "13800008000", false, "获取验证码", true},
        {0, "13800008000", false, "获取验证码", true},
        {0.2, "13800008000", false, "1 秒后重发", false},
        {59, "13800008000", false, "59 秒后重发", false},
        {0, "", false, "获取验证码", false},
        {0, "13800008000", true, "获取验证码", false},
        {0, "   ", false, "获取验证码", true},  // blanks reach the service, which refuses them
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ahead);
        CloudAccountPaneInput in = signedOut();
        in.resendAvailableAt = kStart.addingSeconds(c.ahead);
        in.fields.phone = c.phone;
        in.isBusy = c.busy;
        const auto button = cloudAccountPanePresentation(in).account.codeButton;
        EXPECT_EQ(button.title, c.title);
        EXPECT_EQ(button.enabled, c.enabled);
    }
    CloudAccountPaneInput in = signedOut();
    EXPECT_FALSE(cloudAccountPanePresentation(in).account.loginEnabled);
    in.fields.code = "1";
    EXPECT_TRUE(cloudAccountPanePresentation(in).account.loginEnabled);
}

// ---- The consent section ----

TEST(CloudAccountPanePresentation, ConsentIsOfferedOnlyForKnownTermsInCloudModeOnceReviewed) {
    struct Case {
        const char* name;
        std::function<void(CloudAccountPaneInput&)> change;
        bool enabled;
    };
    const std::vector<Case> cases{
        {"all set", [](auto&) {}, true},
        {"not ticked", [](auto& in) { in.fields.reviewed = false; }, false},
        {"busy", [](auto& in) { in.isBusy = true; }, false},
        {"local mode", [](auto& in) { in.snapshot.mode = ModelExecutionMode::local; }, false},
        {"unknown scope", [](auto& in) { in.snapshot.capabilities->inferenceScope = "global"; }, false},
        {"scope in capitals", [](auto& in) { in.snapshot.capabilities->inferenceScope = "CN-MAINLAND"; }, false},
        {"unknown recipient", [](auto& in) { in.snapshot.capabilities->destination = "other"; }, false},
        {"local stub",
         [](auto& in) {
             in.snapshot.capabilities->inferenceScope = "local-stub";
             in.snapshot.capabilities->destination = "local-stub";
         },
         true},
        {"china elastic", [](auto& in) { in.snapshot.capabilities->inferenceScope = "china-elastic"; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloudAccountPaneInput in = signedIn();
        in.snapshot.isAuthorized = false;
        in.fields.reviewed = true;
        c.change(in);
        const auto consent = *cloudAccountPanePresentation(in).consent;
        EXPECT_EQ(consent.state, CloudConsentState::awaitingConsent);
        EXPECT_EQ(consent.grantEnabled, c.enabled);
    }
    CloudAccountPaneInput in = signedIn();
    in.snapshot.isAuthorized = false;
    in.snapshot.capabilities->inferenceScope = "global";
    in.snapshot.capabilities->destination = "other";
    const auto unknown = *cloudAccountPanePresentation(in).consent;
    EXPECT_EQ(unknown.scope, "未识别的处理范围，暂不能授权");
    EXPECT_EQ(unknown.recipient, "尚不支持的接收方");
    EXPECT_EQ(cloudRecipientText("local-stub"), "本地模拟服务");
    EXPECT_EQ(cloudRecipientText("bailian-beijing"), "Ambrel服务 → 阿里云百炼（北京）");
}

TEST(CloudAccountPanePresentation, TheGrantedStateVerifiesOnceThenRefreshes) {
    CloudAccountPaneInput in = signedIn();
    in.snapshot.verifiedAt.reset();
    auto consent = *cloudAccountPanePresentation(in).consent;
    EXPECT_EQ(consent.state, CloudConsentState::granted);
    EXPECT_EQ(consent.verifyTitle, "验证模型连接（使用合成文本）");
    EXPECT_FALSE(consent.verifyCallsRefresh);
    EXPECT_TRUE(consent.verifyEnabled);
    EXPECT_EQ(consent.verifiedLine, std::nullopt);
    EXPECT_EQ(consent.privacyVersion, "隐私说明版本：2025-01");
    EXPECT_EQ(consent.scope, "中国大陆");

    in.snapshot.verifiedAt = Timestamp::fromWholeUnixSeconds(1'767'000'000);  // 2025-12-29 09:20 UTC
    consent = *cloudAccountPanePresentation(in).consent;
    EXPECT_EQ(consent.verifyTitle, "刷新连接与权益状态");
    EXPECT_TRUE(consent.verifyCallsRefresh);
    EXPECT_EQ(consent.verifiedLine, "合成连接已验证：2025年12月29日 17:20");

    in.snapshot.mode = ModelExecutionMode::local;
    EXPECT_FALSE(cloudAccountPanePresentation(in).consent->verifyEnabled);
}

TEST(CloudAccountPanePresentation, NoticesOfTheConsentSection) {
    CloudAccountPaneInput in = signedIn();
    auto consent = *cloudAccountPanePresentation(in).consent;
    EXPECT_FALSE(consent.showsPausedNotice);
    EXPECT_EQ(consent.pendingLine, std::nullopt);
    EXPECT_FALSE(consent.showsDevelopmentNote);
    EXPECT_FALSE(consent.showsJournalReset);

    in.snapshot.capabilities->workerAvailable = false;
    in.snapshot.capabilities->developmentOnly = true;
    in.snapshot.pendingRequestCount = 0;
    consent = *cloudAccountPanePresentation(in).consent;
    EXPECT_TRUE(consent.showsPausedNotice);  // also while consent is granted
    EXPECT_TRUE(consent.showsDevelopmentNote);
    EXPECT_EQ(consent.pendingLine, std::nullopt);

    in.snapshot.pendingRequestCount = 3;
    in.snapshot.journalNeedsReset = true;
    consent = *cloudAccountPanePresentation(in).consent;
    EXPECT_EQ(consent.pendingLine, "本机有 3 个待确认的云任务；恢复时继续原任务，不自动重新计算。");
    EXPECT_TRUE(consent.showsJournalReset);
    EXPECT_TRUE(consent.journalResetEnabled);

    in.snapshot.capabilities.reset();
    consent = *cloudAccountPanePresentation(in).consent;
    EXPECT_EQ(consent.state, CloudConsentState::noCapabilities);
    EXPECT_TRUE(consent.refreshServiceEnabled);
    EXPECT_EQ(consent.pendingLine, std::nullopt);
}

TEST(CloudAccountPanePresentation, TheDevelopmentSectionOnlyWhenAllowed) {
    CloudAccountPaneInput in = signedOut();
    EXPECT_FALSE(cloudAccountPanePresentation(in).development.has_value());
    in.allowsDevelopment = true;
    EXPECT_FALSE(cloudAccountPanePresentation(in).development->connectEnabled);
    in.fields.endpoint = "http://localhost:8080";
    EXPECT_TRUE(cloudAccountPanePresentation(in).development->connectEnabled);
    in.isBusy = true;
    EXPECT_FALSE(cloudAccountPanePresentation(in).development->connectEnabled);
}

TEST(CloudAccountPanePresentation, TheAnswerShowsInTheSectionActedInWhileThatSectionShows) {
    using Area = CloudAccountPaneArea;
    const struct {
        bool signedIn;
        bool development;
        Area actedIn;
        Area shownIn;
    } cases[] = {
        {true, false, Area::consent, Area::consent},
        {true, false, Area::mode, Area::mode},
        {false, false, Area::consent, Area::account},  // signed out: no consent section
        {false, true, Area::development, Area::development},
        {false, false, Area::development, Area::account},  // no development section
    };
    for (const auto& c : cases) {
        CloudAccountPaneInput in = c.signedIn ? signedIn() : signedOut();
        in.allowsDevelopment = c.development;
        in.actionArea = c.actedIn;
        in.message = "服务暂不可用";
        const auto p = cloudAccountPanePresentation(in);
        EXPECT_EQ(p.feedbackArea, c.shownIn) << static_cast<int>(c.actedIn);
        EXPECT_EQ(p.message, "服务暂不可用");
    }
}

// ---- Account management ----

TEST(CloudAccountManagementPresentation, DeviceRowsNameThisComputerAndOfferRevocation) {
    CloudCommerceOverview o;
    CloudDevice self{Uuid::random(), "我的电脑", "", "", std::nullopt};
    CloudDevice other{Uuid::random(), "办公室", "", "", std::nullopt};
    CloudDevice revoked{Uuid::random(), "旧电脑", "", "", "2025-01-01T00:00:00Z"};
    o.devices = {self, other, revoked};
    o.currentDeviceId = self.id;
    auto rows = cloudDeviceRows(o, false);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].status, "当前电脑");
    EXPECT_FALSE(rows[0].showsRevoke);
    EXPECT_EQ(rows[1].status, "可访问");
    EXPECT_TRUE(rows[1].showsRevoke);
    EXPECT_TRUE(rows[1].revokeEnabled);
    EXPECT_EQ(rows[2].status, "已撤销");
    EXPECT_FALSE(rows[2].showsRevoke);
    EXPECT_FALSE(cloudDeviceRows(o, true)[1].revokeEnabled);

    o.currentDeviceId.reset();
    rows = cloudDeviceRows(o, false);
    EXPECT_TRUE(rows[0].showsRevoke);
    EXPECT_EQ(rows[0].status, "可访问");
    EXPECT_TRUE(rows[1].showsRevoke);
    EXPECT_FALSE(rows[2].showsRevoke);
}

TEST(CloudAccountManagementPresentation, DeletionNeedsTheWordExactly) {
    struct Case {
        const char* typed;
        bool busy;
        bool enabled;
    };
    for (const Case c : {Case{"注销", false, true}, Case{"注销 ", false, false}, Case{" 注销", false, false},
                         Case{"注", false, false}, Case{"", false, false}, Case{"注销", true, false}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(cloudDeletionConfirmEnabled(c.typed, c.busy), c.enabled);
    }
}

TEST(CloudAccountManagementPresentation, VerificationStepsByPurpose) {
    auto step = cloudVerificationStep(CloudSecurityPurpose::reauthenticate, "13800008000", "", 12, false);
    EXPECT_EQ(step.headline, "当前绑定手机号");
    EXPECT_EQ(step.codeButtonTitle, "12 秒后重发");
    EXPECT_FALSE(step.codeButtonEnabled);
    EXPECT_EQ(step.verifyTitle, "验证当前号码");
    EXPECT_FALSE(step.verifyEnabled);
    step = cloudVerificationStep(CloudSecurityPurpose::changePhone, "13800008000", "1", 0, false);
    EXPECT_EQ(step.headline, "新手机号");
    EXPECT_EQ(step.codeButtonTitle, "获取验证码");
    EXPECT_TRUE(step.codeButtonEnabled);
    EXPECT_EQ(step.verifyTitle, "确认换绑");
    EXPECT_TRUE(step.verifyEnabled);
    EXPECT_FALSE(cloudVerificationStep(CloudSecurityPurpose::changePhone, "", "1", 0, false).codeButtonEnabled);
    EXPECT_FALSE(cloudVerificationStep(CloudSecurityPurpose::changePhone, "1", "1", 0, true).verifyEnabled);
}

// ---- Membership ----

CloudPurchaseOrder pendingOrder() {
    CloudPurchaseOrder order;
    order.orderId = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    order.plan.title = "月度";
    order.plan.priceFen = 1990;
    order.status = "pending";
    order.expiresAt = "2025-12-29T10:00:00Z";  // 40 minutes after kStart
    order.codeUrl = "weixin://wxpay/bizpayurl?pr=abc";
    order.checkoutUrl = "https://pay.example.cn/checkout/1";
    order.pollAfterMs = 2000;
    return order;
}

TEST(CloudMembershipPresentation, SafeLinksAreHttpsWithAHostAndNoUser) {
    struct Case {
        std::optional<std::string> address;
        bool safe;
    };
    const Case cases[] = {
        {"https://pay.example.cn/checkout?id=1", true},
        {std::nullopt, false},
        {"", false},
        {"not a link", false},
        {"http://pay.example.cn/", false},
        {"HTTPS://pay.example.cn/", false},
        {"https://user@pay.example.cn/", false},
        {"https://user:secret@pay.example.cn/", false},
        {"https:///path-only", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.value_or("(none)"));
        EXPECT_EQ(safeLink(c.address).has_value(), c.safe);
    }
}

TEST(CloudMembershipPresentation, TheOrderViewShowsExactlyOneThing) {
    struct Case {
        const char* name;
        std::function<void(CloudPurchaseOrder&)> change;
        CloudOrderDetail detail;
        const char* status;
        bool codeRenders = true;
    };
    const std::vector<Case> cases{
        {"payable", [](auto&) {}, CloudOrderDetail::paymentCode, "等待支付"},
        {"development", [](auto& o) { o.developmentOnly = true; }, CloudOrderDetail::developmentNote, "等待支付"},
        {"code not rendered", [](auto&) {}, CloudOrderDetail::checkoutLink, "等待支付", false},
        {"not a WeChat code", [](auto& o) { o.codeUrl = "https://evil.example/"; }, CloudOrderDetail::checkoutLink,
         "等待支付"},
        {"no code, unsafe link",
         [](auto& o) {
             o.codeUrl.reset();
             o.checkoutUrl = "http://pay.example.cn/";
         },
         CloudOrderDetail::waiting, "等待支付"},
        {"expired", [](auto& o) { o.expiresAt = "2025-12-29T09:00:00Z"; }, CloudOrderDetail::waiting,
         "支付码已过期，等待服务端确认"},
        {"unreadable expiry", [](auto& o) { o.expiresAt = "soon"; }, CloudOrderDetail::waiting,
         "支付码已过期，等待服务端确认"},
        {"creating", [](auto& o) { o.status = "creating"; }, CloudOrderDetail::waiting, "正在确认原订单"},
        {"paid", [](auto& o) { o.status = "paid"; }, CloudOrderDetail::none, "支付成功"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloudPurchaseOrder order = pendingOrder();
        c.change(order);
        const auto p = cloudOrderPresentation(order, kStart, c.codeRenders);
        EXPECT_EQ(p.detail, c.detail);
        EXPECT_EQ(p.header, std::string("原订单 · ") + c.status);
        EXPECT_EQ(p.orderId, "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
        EXPECT_EQ(p.planLine, "月度 · ¥19.90");
        EXPECT_EQ(p.paymentCode.has_value(), c.detail == CloudOrderDetail::paymentCode);
        EXPECT_EQ(p.checkoutLink.has_value(), c.detail == CloudOrderDetail::checkoutLink);
    }
}

TEST(CloudMembershipPresentation, EntitlementRowsLabelsAndDates) {
    CloudMembershipInput in;
    in.now = kStart;
    in.timeZoneID = "Asia/Shanghai";
    CloudEntitlement active;
    active.id = Uuid::random();
    active.source = "trial";
    active.startsAt = "2025-12-01T00:00:00Z";
    active.endsAt = "2026-01-01T00:00:00.250Z";
    active.grantedUnits = 100000;
    active.spentUnits = 2500;
    active.status = "active";
    CloudEntitlement usedUp = active;
    usedUp.spentUnits = 100000;
    usedUp.startsAt = "yesterday";
    CloudEntitlement revoked = active;
    revoked.status = "revoked";
    CloudEntitlement frozen = active;
    frozen.status = "frozen";
    in.overview.entitlements = {active, usedUp, revoked, frozen};
    const auto p = cloudMembershipPresentation(in);
    ASSERT_EQ(p.entitlements.size(), 4u);
    EXPECT_EQ(p.entitlements[0].source, "试用权益");
    EXPECT_EQ(p.entitlements[0].state, "可用");
    EXPECT_EQ(p.entitlements[0].period, "2025年12月1日 08:00 至 2026年1月1日 08:00");
    EXPECT_EQ(p.entitlements[0].units, "总额度 100,000 · 已用 2,500 · 处理中 0");
    EXPECT_EQ(p.entitlements[1].state, "待生效、已到期或额度已用完");
    EXPECT_EQ(p.entitlements[1].period, "日期待确认 至 2026年1月1日 08:00");
    EXPECT_EQ(p.entitlements[2].state, "已撤销");
    EXPECT_EQ(p.entitlements[3].state, "暂冻结");
}

TEST(CloudMembershipPresentation, AnEmptyOverviewShowsOnlyTheNoticesAndRefresh) {
    CloudMembershipInput in;
    in.now = kStart;
    const auto p = cloudMembershipPresentation(in);
    EXPECT_TRUE(p.entitlements.empty());
    EXPECT_FALSE(p.showsInvitation);
    EXPECT_TRUE(p.purchaseClosed);
    EXPECT_TRUE(p.plans.empty());
    EXPECT_EQ(p.order, std::nullopt);
    EXPECT_EQ(p.message, std::nullopt);
    EXPECT_TRUE(p.refreshEnabled);
    EXPECT_FALSE(p.showsProgress);
    EXPECT_EQ(p.review, std::nullopt);
}

TEST(CloudMembershipPresentation, PlansInvitationAndTheReview) {
    CloudMembershipInput in;
    in.now = kStart;
    const CloudPlan plan = monthPlan();
    in.overview.plans = {plan};
    auto p = cloudMembershipPresentation(in);
    ASSERT_EQ(p.plans.size(), 1u);
    EXPECT_EQ(p.plans[0].detail, "30 天 · 100,000 计算单位");
    EXPECT_EQ(p.plans[0].price, "¥19.90");
    EXPECT_EQ(p.plans[0].buttonID, "cloud-buy-month");
    EXPECT_FALSE(p.showsInvitation);

    // Without capabilities the sheet shows no links and cannot create an order.
    in.fields.selectedPlan = plan;
    in.fields.accepted = true;
    p = cloudMembershipPresentation(in);
    EXPECT_EQ(p.review->planLine, "月度 · ¥19.90 · 30 天");
    EXPECT_EQ(p.review->quotaLine, "包含 100,000 计算单位。到期未用额度失效；本次购买不自动续费。");
    EXPECT_TRUE(p.review->links.empty());
    EXPECT_FALSE(p.review->createEnabled);

    CloudCapabilities c;
    c.paymentProvider = "wechat";
    c.invitationRedemptionEnabled = true;
    c.developmentOnly = true;
    c.termsUrl = "https://ambrel.example.cn/terms";
    c.privacyUrl = "http://ambrel.example.cn/privacy";
    c.supportUrl = "https://ambrel.example.cn/support";
    in.capabilities = c;
    p = cloudMembershipPresentation(in);
    EXPECT_TRUE(p.showsInvitation);
    EXPECT_TRUE(p.review->createEnabled);
    EXPECT_TRUE(p.review->showsDevelopmentNote);
    EXPECT_EQ(p.review->links, (std::vector<CloudReviewLink>{{"服务与退款说明", "https://ambrel.example.cn/terms"},
                                                            {"联系支持", "https://ambrel.example.cn/support"}}));
    in.fields.accepted = false;
    EXPECT_FALSE(cloudMembershipPresentation(in).review->createEnabled);

    // Redemption needs a code that is more than blanks.
    in.fields.invitationCode = "   ";
    EXPECT_FALSE(cloudMembershipPresentation(in).redeemEnabled);
    in.fields.invitationCode = " AB12 ";
    EXPECT_TRUE(cloudMembershipPresentation(in).redeemEnabled);

    in.capabilities->paymentProvider = "disabled";
    p = cloudMembershipPresentation(in);
    EXPECT_TRUE(p.purchaseClosed);
    EXPECT_TRUE(p.plans.empty());
}

TEST(CloudMembershipPresentation, PollingWaitsAreClamped) {
    struct Case {
        int64_t ms;
        double seconds;
    };
    for (const Case c : {Case{0, 5}, Case{2000, 5}, Case{12000, 12}, Case{90000, 30}, Case{-5, 5}}) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(cloudOrderPollSeconds(c.ms), c.seconds);
    }
}

}  // namespace
}  // namespace quenby::app
