// The cloud account page, its panes, sheets and the setup sheet's cloud face
// on Qt's offscreen platform, over the real controllers and a scripted
// account service (no network): what each state shows, that every control
// reaches the service, that codes are typed into masked fields, and the
// payment code read back by an independent decoder. Renders are written out
// as PNG files (also to $AMBREL_RENDER_DIR when set).

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QuenbyApp/cloud/CloudAccountController.h"
#include "QuenbyApp/cloud/CloudFailureText.h"
#include "QuenbyApp/ui/MainWindowFixture.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "QuenbyApp/window/OnboardingFlow.h"
#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"
#include "QuenbyApp/window/kit/AmbrelSegmentedControl.h"
#include "QuenbyApp/window/views/CloudAccountManagementPane.h"
#include "QuenbyApp/window/views/CloudAccountView.h"
#include "QuenbyApp/window/views/CloudMembershipPane.h"
#include "QuenbyApp/window/views/CloudPaymentCodeImage.h"
#include "QuenbyApp/window/views/OnboardingSheet.h"
#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/foundation/HttpClient.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "support/FakeCloudService.h"
#include "support/FakeSecretStore.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::app;

namespace {

constexpr const char* kPayCode = "weixin://wxpay/bizpayurl?pr=Ab12Cd34Ef";

// The account service with every operation scripted: it answers from the
// fields below and records each call ("requestCode 13800138000", ...).
class ScriptedCloudService final : public CloudAccountService {
public:
    ScriptedCloudService(const std::filesystem::path& root, bool development, CloudAccountSupport support)
        : CloudAccountService(root, environment(development), std::nullopt, support) {}

    static CloudEnvironment environment(bool development) {
        CloudEnvironment e;
        if (development) e["AMBREL_ALLOW_LOCAL_CLOUD"] = "1";
        return e;
    }

    CloudAccountSnapshot current = CloudAccountSnapshot::empty();
    CloudCommerceOverview overview = CloudCommerceOverview::empty();
    std::vector<std::string> calls;
    // Thrown by the operation of that name ("verifyConnection", ...) every time.
    std::map<std::string, std::exception_ptr> failures;

    void failIfScripted(const std::string& name) const {
        if (auto f = failures.find(name); f != failures.end()) std::rethrow_exception(f->second);
    }

    bool called(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    void invalidateForUserAction() override { calls.push_back("invalidate"); }
    CloudAccountSnapshot snapshot(std::stop_token) override { return current; }
    void selectMode(ModelExecutionMode mode) override {
        calls.push_back(mode == ModelExecutionMode::cloud ? "selectMode cloud" : "selectMode local");
        current.mode = mode;
    }
    void refreshAccount(std::stop_token) override { calls.push_back("refreshAccount"); }
    void authorize(const CloudCapabilities& reviewed, std::stop_token) override {
        calls.push_back("authorize " + reviewed.privacyVersion);
        current.isAuthorized = true;
    }
    void revokeContent(std::stop_token) override {
        calls.push_back("revokeContent");
        current.isAuthorized = false;
    }
    void verifyConnection(std::stop_token) override {
        calls.push_back("verifyConnection");
        failIfScripted("verifyConnection");
        current.verifiedAt = Timestamp::fromWholeUnixSeconds(1'741'080'000);
    }
    Uuid requestCode(const std::string& phone, std::stop_token) override {
        calls.push_back("requestCode " + phone);
        return Uuid::random();
    }
    void login(const Uuid&, const std::string& code, const std::string& label, std::stop_token) override {
        calls.push_back("login " + code + " " + label);
    }
    void logout(std::stop_token) override { calls.push_back("logout"); }
    void configureDevelopmentEndpoint(const std::string& value, std::stop_token) override {
        calls.push_back("configureEndpoint " + value);
    }
    void resetRequestJournal() override {
        calls.push_back("resetRequestJournal");
        current.journalNeedsReset = false;
    }
    CloudCommerceOverview commerceOverview(std::stop_token) override {
        calls.push_back("commerceOverview");
        return overview;
    }
    CloudPurchaseOrder startPurchase(const CloudPlan& plan, const CloudCapabilities&, std::stop_token) override {
        calls.push_back("startPurchase " + plan.id);
        return *overview.order;
    }
    InvitationReceipt redeemInvitation(const std::string& code, std::stop_token) override {
        calls.push_back("redeem " + code);
        return {};
    }
    Uuid requestSecurityCode(const std::string& phone, CloudSecurityPurpose purpose, std::stop_token) override {
        calls.push_back(std::string(purpose == CloudSecurityPurpose::changePhone ? "changePhoneCode " : "reauthCode ") +
                        phone);
        failIfScripted("requestSecurityCode");
        return Uuid::random();
    }
    void verifySecurityCode(const Uuid&, const std::string& code, CloudSecurityPurpose,
                            const std::optional<std::string>&, std::stop_token) override {
        calls.push_back("verifySecurityCode " + code);
    }
    void revokeDevice(const Uuid& id, std::stop_token) override { calls.push_back("revokeDevice " + id.string()); }
    void deleteAccount(const std::string& confirmation, std::stop_token) override {
        calls.push_back("deleteAccount " + confirmation);
        if (!deletionSignsOut) return;
        // As the real service: signed out of the same address, and said so.
        CloudAccountSnapshot out = CloudAccountSnapshot::empty();
        out.endpoint = current.endpoint;
        current = out;
        postChange();
    }
    bool deletionSignsOut = false;
};

CloudCapabilities capabilities(bool development = false) {
    CloudCapabilities c;
    c.privacyVersion = development ? "privacy-dev-1" : "privacy-3";
    c.inferenceScope = development ? "local-stub" : "cn-mainland";
    c.destination = development ? "local-stub" : "bailian-beijing";
    c.model = "qwen-plus";
    c.dispatchEnabled = true;
    c.workerAvailable = true;
    c.developmentOnly = development;
    c.maxPromptUtf8Bytes = 4096;
    c.paymentProvider = "wechat_native";
    c.invitationRedemptionEnabled = true;
    c.termsUrl = "https://cloud.example.com/terms";
    c.privacyUrl = "http://cloud.example.com/privacy";  // not https: never a link
    c.supportUrl = "https://cloud.example.com/support";
    return c;
}

CloudPlan plan(const std::string& id, const std::string& title, int64_t fen) {
    CloudPlan p;
    p.id = id;
    p.title = title;
    p.priceFen = fen;
    p.currency = "CNY";
    p.days = 30;
    p.quotaUnits = 12000;
    return p;
}

CloudEntitlement entitlement(const std::string& source, const std::string& status, int64_t granted, int64_t spent) {
    CloudEntitlement e;
    e.id = Uuid::random();
    e.source = source;
    e.startsAt = "2025-03-01T00:00:00Z";
    e.endsAt = source == "trial" ? "不是时间" : "2025-04-01T00:00:00.000Z";
    e.grantedUnits = granted;
    e.spentUnits = spent;
    e.status = status;
    return e;
}

CloudDevice device(const std::string& name, bool revoked = false) {
    CloudDevice d;
    d.id = Uuid::random();
    d.name = name;
    d.createdAt = "2025-01-01T00:00:00Z";
    d.lastSeenAt = "2025-03-01T00:00:00Z";
    if (revoked) d.revokedAt = "2025-03-02T00:00:00Z";
    return d;
}

// Types `text` as key presses that carry it (any script, as an input method commits it).
void typeInto(QLineEdit* field, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

struct QuietOnboardingModel final : OnboardingModel {
    OnboardingModelState onboardingState() const override { return {}; }
    void refreshSystemPermissions() override {}
    void refreshAgentConnections(std::function<void()> done) override {
        if (done) done();
    }
    void selectFirstReadyAgentIfNeeded() override {}
    void requestAccessibilityPermission() override {}
    void installAndRelaunch() override {}
    void relaunchApplication() override {}
    void switchRuntimeOn() override {}
    void terminateWhenSheetsClose(int) override {}
    void startAgentLogin(const std::string&, const std::string&) override {}
};

class CloudAccountViewsTest : public ::testing::Test {
protected:
    void SetUp() override { quenby::testing::offscreenApplication(); }
    void TearDown() override {
        page.reset();
        host.reset();
        settle();
        controller.reset();
    }

    // The controller over a service signed in (or not) as `snapshot` says.
    void start(const CloudAccountSnapshot& snapshot, bool development = false) {
        CloudAccountSupport support;
        support.secrets = &secrets;
        support.clock = &clock;
        support.notifications = &center;
        service = std::make_shared<ScriptedCloudService>(root.path(), development, support);
        service->current = snapshot;
        controller = std::make_unique<CloudAccountController>(
            CloudAccountControllerDependencies{service, main, jobs, center});
    }

    static CloudAccountSnapshot signedIn(bool authorized, bool development = false) {
        CloudAccountSnapshot s = CloudAccountSnapshot::empty();
        s.mode = ModelExecutionMode::cloud;
        s.endpoint = development ? "http://127.0.0.1:8080" : "https://cloud.example.com";
        s.isSignedIn = true;
        s.accountLabel = "尾号 5678 的账号";
        s.destinationID = "ambrel-cloud:user:device";
        s.capabilities = capabilities(development);
        s.isAuthorized = authorized;
        s.availableUnits = 12345;
        return s;
    }

    // The page in a window-sized backdrop, tall enough to show the whole pane.
    void showPage(int height = 1500) {
        host.reset(kit::AmbrelPaintedWidget::windowBackdrop(nullptr));
        host->setProperty(kit::kBackdropPresentProperty, true);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = std::make_unique<CloudAccountView>(*controller, [this](const std::string& url) { opened.push_back(url); },
                                                  host.get());
        layout->addWidget(page.get());
        host->resize(880, height);
        host->show();
        settle();
    }
    CloudAccountPane* pane() const { return page->pane(); }

    // The real account service for the installation's address `endpoint`,
    // with the production trust store.
    void startOver(const std::string& endpoint) {
        CloudAccountSupport support;
        support.secrets = &secrets;
        support.clock = &clock;
        support.notifications = &center;
        realService = std::make_shared<CloudAccountService>(root.path(), CloudEnvironment{}, endpoint, support);
        controller = std::make_unique<CloudAccountController>(
            CloudAccountControllerDependencies{realService, main, jobs, center});
    }

    // The setup sheet on its agent step over a window-sized backdrop, its
    // cloud face built over the controller; the caller deletes it.
    OnboardingSheet* showSetupSheet() {
        flow.setStep(2);
        OnboardingSheet::Handlers h;
        h.agents = [this] {
            OnboardingAgentInput in;
            in.mode = controller->snapshot().mode;
            return in;
        };
        h.useCloud = [this] {
            useCloud = true;
            controller->selectMode(ModelExecutionMode::cloud);
        };
        h.cloudPane = [this](QWidget* parent) -> QWidget* {
            return new CloudAccountPane(*controller, [](const std::string&) {}, parent);
        };
        host.reset(kit::AmbrelPaintedWidget::windowBackdrop(nullptr));
        host->resize(900, 700);
        host->show();
        auto* sheet = new OnboardingSheet(flow, std::move(h), host.get());
        flow.onChange = [sheet] { sheet->refresh(); };
        sheet->refresh();
        sheet->show();
        settle();
        return sheet;
    }

    void settle() {
        for (int i = 0; i < 4; ++i) {
            main.runUntilIdle();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void render(QWidget* widget, const QString& name) {
        settle();
        quenby::testing::saveRender(widget->grab().toImage(), name, renders);
    }

    // Runs `scene` with the page gone, once in the light look and once in the
    // dark one, named "light" and "dark"; the light look stays afterwards.
    void inEachLook(const std::function<void(const QString&)>& scene) {
        const QPalette light = QApplication::palette();
        const std::pair<QString, QPalette> looks[] = {{"light", light}, {"dark", model_testing::darkDesktopPalette()}};
        for (const auto& [name, palette] : looks) {
            SCOPED_TRACE(name.toStdString());
            QApplication::setPalette(palette);
            page.reset();
            scene(name);
        }
        QApplication::setPalette(light);
    }

    template <class W = QWidget>
    W* child(const char* name) const {
        W* found = host->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    bool shown(const char* name) const {
        QWidget* w = host->findChild<QWidget*>(name);
        return w && w->isVisibleTo(host.get());
    }
    bool showsText(const QString& wanted) const {
        for (auto* label : host->findChildren<QLabel*>())
            if (label->isVisibleTo(host.get()) && label->text() == wanted) return true;
        return false;
    }
    void click(const char* name) {
        auto* b = child<QAbstractButton>(name);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    void type(const char* name, const QString& text) {
        auto* field = child<QLineEdit>(name);
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, text);
        settle();
    }

    ManualClock clock;
    ManualScheduler main{clock};
    BackgroundJobs jobs{{}, &main};
    NotificationCenter center;
    quenby::testing::TempDir root;
    quenby::testing::FakeSecretStore secrets;
    std::shared_ptr<ScriptedCloudService> service;
    std::shared_ptr<CloudAccountService> realService;
    std::unique_ptr<CloudAccountController> controller;
    InMemoryPreferences defaults;
    QuietOnboardingModel onboarding;
    OnboardingFlow flow{defaults, onboarding, main};
    bool useCloud = false;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<CloudAccountView> page;
    std::vector<std::string> opened;
    quenby::testing::TempDir renders;
};

TEST_F(CloudAccountViewsTest, WithoutAnAddressOnlyTheNoticeAndTheReloadShow) {
    start(CloudAccountSnapshot::empty());
    showPage(900);
    EXPECT_TRUE(service->called("refreshAccount")) << "the first appearance loads the account";
    EXPECT_TRUE(showsText("云服务尚未配置。当前可继续使用本地 Agent。"));
    EXPECT_FALSE(shown("cloud-phone"));
    EXPECT_FALSE(shown("cloudConsentSection"));
    EXPECT_FALSE(shown("cloudMembershipPane"));
    EXPECT_FALSE(shown("cloudDevelopmentSection"));
    render(host.get(), "cloud-signed-out-unconfigured.png");
    service->calls.clear();
    click("cloudReloadConfiguration");
    EXPECT_EQ(service->calls, std::vector<std::string>{"refreshAccount"});
}

// The picker stays free to choose the cloud without an address; the mode
// section then says that the cloud is not configured and the local agents
// still work, until the local agents are chosen again.
TEST_F(CloudAccountViewsTest, TheCloudChosenWithoutAnAddressSaysSoUnderThePicker) {
    const QString notice = "Ambrel云服务尚未配置，选择它时不会整理进展。本地 Agent 仍可使用：改选“本地 Agent”即可。";
    start(CloudAccountSnapshot::empty());
    showPage(900);
    EXPECT_FALSE(shown("cloudChosenUnconfigured"));
    auto* picker = child<kit::AmbrelSegmentedControl>("cloud-mode");
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->segment(1), Qt::LeftButton);
    settle();
    EXPECT_TRUE(service->called("selectMode cloud"));
    EXPECT_EQ(picker->selectedIndex(), 1);
    EXPECT_TRUE(shown("cloudChosenUnconfigured"));
    EXPECT_TRUE(showsText(notice));
    EXPECT_TRUE(showsText("云服务尚未配置。当前可继续使用本地 Agent。"));
    render(host.get(), "cloud-chosen-unconfigured.png");
    QTest::mouseClick(picker->segment(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(picker->selectedIndex(), 0);
    EXPECT_FALSE(shown("cloudChosenUnconfigured"));
}

TEST_F(CloudAccountViewsTest, SigningInTypesTheNumberAndAMaskedCodeThatIsNeverShown) {
    CloudAccountSnapshot out = CloudAccountSnapshot::empty();
    out.endpoint = "https://cloud.example.com";
    start(out);
    showPage(900);
    auto* phone = child<QLineEdit>("cloud-phone");
    auto* code = child<QLineEdit>("cloud-code");
    ASSERT_TRUE(phone && code);
    EXPECT_EQ(phone->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(code->echoMode(), QLineEdit::Password);
    EXPECT_EQ(phone->placeholderText(), "中国大陆手机号");
    auto* request = child<QAbstractButton>("cloudRequestCode");
    EXPECT_EQ(request->text(), "获取验证码");
    EXPECT_FALSE(request->isEnabled()) << "no number typed";
    EXPECT_FALSE(child<QAbstractButton>("cloud-login")->isEnabled()) << "no code typed";

    type("cloud-phone", " 13800138000 ");
    render(host.get(), "cloud-signed-out.png");
    service->calls.clear();
    click("cloudRequestCode");
    EXPECT_EQ(service->calls, std::vector<std::string>{"requestCode 13800138000"}) << "the number trimmed";
    EXPECT_EQ(request->text(), "60 秒后重发");
    EXPECT_FALSE(request->isEnabled());
    EXPECT_TRUE(showsText("验证码已发送。"));
    main.advance(1.2);
    settle();
    EXPECT_EQ(request->text(), "59 秒后重发") << "the countdown ticks each second";

    type("cloud-code", "000000");
    EXPECT_NE(code->displayText(), "000000");
    click("cloud-login");
    EXPECT_TRUE(service->called("login 000000 尾号 8000 的账号"));
}

TEST_F(CloudAccountViewsTest, SignedInWithConsentShowsTheAccountTheGrantAndItsActions) {
    CloudAccountSnapshot s = signedIn(true);
    s.verifiedAt = Timestamp::fromWholeUnixSeconds(1'741'000'000);
    s.pendingRequestCount = 3;
    start(s);
    service->overview.currentDeviceId = Uuid::random();
    showPage();
    EXPECT_TRUE(showsText("尾号 5678 的账号"));
    EXPECT_TRUE(showsText("12,345 单位"));
    EXPECT_TRUE(showsText("Ambrel服务 → 阿里云百炼（北京）"));
    EXPECT_TRUE(showsText("中国大陆"));
    EXPECT_TRUE(showsText("已授权本资料区"));
    EXPECT_TRUE(showsText("本机有 3 个待确认的云任务；恢复时继续原任务，不自动重新计算。"));
    EXPECT_EQ(child<QAbstractButton>("cloudVerifyConnection")->text(), "刷新连接与权益状态");
    EXPECT_TRUE(shown("cloudMembershipPane"));
    EXPECT_TRUE(shown("cloudManagementPane"));
    EXPECT_TRUE(service->called("commerceOverview")) << "the commerce panes load while signed in";
    render(host.get(), "cloud-signed-in-consent.png");

    service->calls.clear();
    click("cloud-revoke");
    EXPECT_EQ(service->calls, (std::vector<std::string>{"invalidate", "revokeContent"}));
    EXPECT_TRUE(shown("cloud-consent-review")) << "the consent can be granted again";

    // Mode: the picker asks the controller and shows what the snapshot then says.
    service->calls.clear();
    QTest::mouseClick(child<kit::AmbrelSegmentedControl>("cloud-mode")->segment(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(service->calls, (std::vector<std::string>{"invalidate", "selectMode local"}));
    EXPECT_EQ(child<kit::AmbrelSegmentedControl>("cloud-mode")->selectedIndex(), 0);
    EXPECT_FALSE(child<QAbstractButton>("cloud-consent")->isEnabled()) << "local mode grants nothing";

    service->calls.clear();
    click("cloudLogout");
    EXPECT_EQ(service->calls, (std::vector<std::string>{"invalidate", "logout"}));
}

TEST_F(CloudAccountViewsTest, TheConsentIsGrantedOnlyOnceTheBoxIsTicked) {
    start(signedIn(false));
    showPage();
    auto* grant = child<QAbstractButton>("cloud-consent");
    EXPECT_FALSE(grant->isEnabled());
    child<QCheckBox>("cloud-consent-review")->click();
    settle();
    EXPECT_TRUE(grant->isEnabled());
    service->calls.clear();
    click("cloud-consent");
    EXPECT_EQ(service->calls.front(), "authorize privacy-3");
    EXPECT_TRUE(shown("cloud-revoke"));
    EXPECT_EQ(child<QAbstractButton>("cloudVerifyConnection")->text(), "验证模型连接（使用合成文本）");
    service->calls.clear();
    click("cloudVerifyConnection");
    EXPECT_EQ(service->calls.front(), "verifyConnection");
    EXPECT_TRUE(showsText("模型连接已验证，合成检查未读取本机工作内容。"));
}

TEST_F(CloudAccountViewsTest, MembershipWithAPendingOrderShowsItsPaymentCodeThatDecodesBack) {
    start(signedIn(true));
    CloudCommerceOverview& o = service->overview;
    o.currentDeviceId = Uuid::random();
    o.entitlements = {entitlement("trial", "active", 1000, 200), entitlement("invitation", "revoked", 500, 0)};
    o.plans = {plan("monthly", "月度会员", 2900), plan("quarterly", "季度会员", 7900)};
    CloudPurchaseOrder order;
    order.orderId = Uuid::random();
    order.plan = o.plans[0];
    order.status = "pending";
    order.priceFen = 2900;
    order.currency = "CNY";
    order.expiresAt = "2030-01-01T00:00:00Z";
    order.codeUrl = kPayCode;
    order.pollAfterMs = 2000;
    o.order = order;
    showPage(2200);
    auto* membership = pane()->membership();
    ASSERT_NE(membership, nullptr);
    EXPECT_TRUE(showsText("试用权益"));
    EXPECT_TRUE(showsText("已撤销"));
    EXPECT_TRUE(membership->shown().entitlements.front().period.ends_with(" 至 日期待确认"))
        << "an unreadable end: " << membership->shown().entitlements.front().period;
    EXPECT_TRUE(showsText("原订单 · 等待支付"));
    EXPECT_TRUE(showsText(QString::fromStdString(order.orderId.string())));
    auto* code = host->findChild<CloudPaymentCodeImage*>("cloud-payment-code");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->size(), QSize(220, 220));
    render(membership, "cloud-membership-order.png");

    const QString png = QString::fromStdString((renders / "cloud-payment-code-in-pane.png").string());
    ASSERT_TRUE(code->grab().toImage().save(png));
    std::string decoded;
    ASSERT_EQ(quenby::testing::runProgram({"zbarimg", "--quiet", "--raw", png.toStdString()}, &decoded), 0);
    while (!decoded.empty() && decoded.back() == '\n') decoded.pop_back();
    EXPECT_EQ(decoded, kPayCode);

    // The invitation code is masked and handed over as typed.
    auto* invitation = child<QLineEdit>("cloud-invitation-code");
    EXPECT_EQ(invitation->echoMode(), QLineEdit::Password);
    type("cloud-invitation-code", " BETA-1 ");
    service->calls.clear();
    click("cloud-redeem-invitation");
    EXPECT_EQ(service->calls.front(), "redeem  BETA-1 ");
    EXPECT_EQ(invitation->text(), "") << "cleared once redeemed";
}

TEST_F(CloudAccountViewsTest, ThePurchaseReviewSheetCreatesTheOrderOnlyWhenAccepted) {
    start(signedIn(true));
    service->overview.currentDeviceId = Uuid::random();
    service->overview.plans = {plan("monthly", "月度会员", 2900)};
    CloudPurchaseOrder order;
    order.orderId = Uuid::random();
    order.plan = service->overview.plans[0];
    order.status = "pending";
    order.expiresAt = "2030-01-01T00:00:00Z";
    order.developmentOnly = true;
    service->overview.order = order;
    showPage(2200);
    EXPECT_TRUE(showsText("模拟订单，不会发生真实扣款。"));
    EXPECT_EQ(host->findChild<CloudPaymentCodeImage*>("cloud-payment-code"), nullptr) << "a development order";
    click("cloud-buy-monthly");
    CloudPurchaseReviewSheet* sheet = pane()->membership()->reviewSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->width(), 520);
    auto* create = sheet->findChild<QAbstractButton*>("cloud-create-order");
    ASSERT_NE(create, nullptr);
    EXPECT_FALSE(create->isEnabled());
    // Only the https links of the capabilities are offered.
    QStringList links;
    for (auto* b : sheet->findChildren<QAbstractButton*>("cloudReviewLink")) links << b->text();
    EXPECT_EQ(links, (QStringList{"服务与退款说明", "联系支持"}));
    sheet->findChild<QCheckBox*>("cloudReviewAccepted")->click();
    settle();
    EXPECT_TRUE(create->isEnabled());
    quenby::testing::saveRender(sheet->grab().toImage(), "cloud-purchase-review.png", renders);
    QTest::mouseClick(sheet->findChildren<QAbstractButton*>("cloudReviewLink").front(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{"https://cloud.example.com/terms"});
    service->calls.clear();
    QTest::mouseClick(create, Qt::LeftButton);
    settle();
    EXPECT_EQ(service->calls.front(), "startPurchase monthly");
    EXPECT_EQ(pane()->membership()->reviewSheet(), nullptr) << "the sheet closes after the attempt";
}

TEST_F(CloudAccountViewsTest, DevicesAreRevokedAfterTheConfirmationAndTheAccountDeletedOnlyForTheExactWord) {
    start(signedIn(true));
    const CloudDevice self = device("这台电脑");
    const CloudDevice other = device("办公室电脑");
    service->overview.currentDeviceId = self.id;
    service->overview.devices = {self, other, device("旧电脑", true)};
    showPage(2200);
    CloudAccountManagementPane* management = pane()->management();
    ASSERT_NE(management, nullptr);
    QStringList statuses;
    for (auto* label : management->findChildren<QLabel*>("cloudDeviceStatus")) statuses << label->text();
    EXPECT_EQ(statuses, (QStringList{"当前电脑", "可访问", "已撤销"}));
    const auto revokes = management->findChildren<QAbstractButton*>("cloudRevokeDevice");
    ASSERT_EQ(revokes.size(), 1);
    QTest::mouseClick(revokes.front(), Qt::LeftButton);
    settle();
    kit::AmbrelConfirmationDialog* confirmation = management->revokeConfirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->windowTitle(), "撤销该设备的云端访问？");
    service->calls.clear();
    QTest::mouseClick(confirmation->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(service->calls.front(), "revokeDevice " + other.id.string());
    EXPECT_EQ(management->revokeConfirmation(), nullptr);

    // The security codes are masked too.
    EXPECT_EQ(child<QLineEdit>("cloudCurrentCode")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>("cloudNewCode")->echoMode(), QLineEdit::Password);

    click("cloud-delete-account");
    CloudAccountDeletionSheet* sheet = management->deletionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->width(), 520);
    auto* confirm = sheet->findChild<QAbstractButton*>("cloudConfirmDeletion");
    for (const QString& word : {QString("注销 "), QString("注"), QString()}) {
        sheet->confirmationField()->clear();
        typeInto(sheet->confirmationField(), word);
        settle();
        EXPECT_FALSE(confirm->isEnabled()) << word.toStdString();
    }
    sheet->confirmationField()->clear();
    typeInto(sheet->confirmationField(), "注销");
    settle();
    EXPECT_TRUE(confirm->isEnabled());
    quenby::testing::saveRender(sheet->grab().toImage(), "cloud-deletion-sheet.png", renders);
    service->calls.clear();
    QTest::mouseClick(confirm, Qt::LeftButton);
    settle();
    EXPECT_EQ(service->calls, (std::vector<std::string>{"invalidate", "deleteAccount 注销"}));
    EXPECT_EQ(management->deletionSheet(), nullptr);
}

TEST_F(CloudAccountViewsTest, TheDevelopmentSectionHandsTheAddressOverAsTyped) {
    CloudAccountSnapshot s = signedIn(false, true);
    start(s, true);
    showPage(1800);
    ASSERT_TRUE(shown("cloudDevelopmentSection"));
    EXPECT_EQ(child<QLineEdit>("cloudEndpoint")->text(), "http://127.0.0.1:8080") << "the stored address";
    EXPECT_TRUE(showsText("本地模拟服务"));
    EXPECT_TRUE(showsText("开发服务：短信与支付可能为模拟，仅用于隔离验证。"));
    render(host.get(), "cloud-development.png");
    auto* endpoint = child<QLineEdit>("cloudEndpoint");
    endpoint->clear();
    type("cloudEndpoint", " http://localhost:8080 ");
    service->calls.clear();
    click("cloudConnectDevelopment");
    EXPECT_EQ(service->calls, (std::vector<std::string>{"invalidate", "configureEndpoint  http://localhost:8080 "}));
}

// The wait for a new code belongs to the development service it was asked
// from: another one takes a code request at once.
TEST_F(CloudAccountViewsTest, AnotherDevelopmentServiceTakesACodeRequestAtOnce) {
    CloudAccountSnapshot out = CloudAccountSnapshot::empty();
    out.endpoint = "http://127.0.0.1:40123/";
    start(out, true);
    showPage(1800);
    type("cloud-phone", "13800138000");
    click("cloudRequestCode");
    main.advance(25);
    settle();
    auto* request = child<QAbstractButton>("cloudRequestCode");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->text(), "35 秒后重发");
    EXPECT_FALSE(request->isEnabled());

    auto* endpoint = child<QLineEdit>("cloudEndpoint");
    ASSERT_NE(endpoint, nullptr);
    endpoint->clear();
    type("cloudEndpoint", "http://127.0.0.1:40124/");
    service->current.endpoint = "http://127.0.0.1:40124/";
    click("cloudConnectDevelopment");
    EXPECT_EQ(request->text(), "获取验证码");
    EXPECT_TRUE(request->isEnabled()) << "the number is still typed";
    render(host.get(), "cloud-development-switched.png");
    service->calls.clear();
    click("cloudRequestCode");
    EXPECT_EQ(service->calls, std::vector<std::string>{"requestCode 13800138000"});
    EXPECT_EQ(request->text(), "60 秒后重发");

    // Back on the first service within its minute: its own wait counts on.
    main.advance(5);
    endpoint->clear();
    type("cloudEndpoint", "http://127.0.0.1:40123/");
    service->current.endpoint = "http://127.0.0.1:40123/";
    click("cloudConnectDevelopment");
    EXPECT_EQ(request->text(), "30 秒后重发");
    EXPECT_FALSE(request->isEnabled());
    render(host.get(), "cloud-development-back.png");
}

// A code for the new number leaves the bound number's wait running, and the
// note that its verification holds stays under it, in either look.
TEST_F(CloudAccountViewsTest, TheBoundNumbersWaitAndVerificationOutlastTheNewNumbersCode) {
    inEachLook([&](const QString& look) {
        start(signedIn(true));
        showPage(2200);
        CloudAccountManagementPane* management = pane()->management();
        ASSERT_NE(management, nullptr);
        click("cloudSecurityToggle");
        type("cloudCurrentPhone", "13800138000");
        click("cloudCurrentRequestCode");
        type("cloudCurrentCode", "123456");
        click("cloudVerifyCurrent");
        ASSERT_TRUE(service->called("verifySecurityCode 123456"));
        EXPECT_TRUE(shown("cloudSecurityNote"));
        EXPECT_FALSE(shown("cloudReauthenticateMessage")) << "said once, by the note";

        main.advance(20);
        type("cloudNewPhone", "13900139000");
        click("cloudNewRequestCode");
        settle();
        EXPECT_TRUE(service->called("changePhoneCode 13900139000"));
        auto* current = child<QAbstractButton>("cloudCurrentRequestCode");
        EXPECT_EQ(current->text(), "40 秒后重发");
        EXPECT_FALSE(current->isEnabled());
        EXPECT_EQ(child<QAbstractButton>("cloudNewRequestCode")->text(), "60 秒后重发");
        EXPECT_TRUE(shown("cloudSecurityNote"));
        EXPECT_EQ(child<QLabel>("cloudChangePhoneMessage")->text(), "验证码已发送。");
        quenby::testing::saveRender(management->grab().toImage(),
                                    QString("cloud-security-steps-%1.png").arg(look), renders);
    });
}

// The deletion takes the commerce panes away with the account: the sign-in
// form they leave says the account was deleted and what stays here.
TEST_F(CloudAccountViewsTest, ADeletedAccountLeavesTheSignInFormSayingSo) {
    inEachLook([&](const QString& look) {
        start(signedIn(true));
        service->deletionSignsOut = true;
        showPage(2200);
        CloudAccountManagementPane* management = pane()->management();
        ASSERT_NE(management, nullptr);
        click("cloud-delete-account");
        CloudAccountDeletionSheet* sheet = management->deletionSheet();
        ASSERT_NE(sheet, nullptr);
        typeInto(sheet->confirmationField(), "注销");
        settle();
        QTest::mouseClick(sheet->findChild<QAbstractButton*>("cloudConfirmDeletion"), Qt::LeftButton);
        settle();
        EXPECT_TRUE(service->called("deleteAccount 注销"));
        EXPECT_EQ(pane()->management(), nullptr);
        EXPECT_TRUE(shown("cloud-phone"));
        EXPECT_TRUE(showsText(CloudAccountController::kAccountDeletedMessage));
        host->resize(880, 900);
        render(host.get(), QString("cloud-deleted-%1.png").arg(look));
    });
}

TEST_F(CloudAccountViewsTest, ALostJournalKeyOffersTheResetBehindAConfirmation) {
    CloudAccountSnapshot s = signedIn(true);
    s.journalNeedsReset = true;
    start(s);
    showPage();
    EXPECT_TRUE(showsText("云端任务记录的密钥已丢失，原任务无法恢复，新的云端请求已暂停。"));
    render(host.get(), "cloud-journal-reset.png");
    click("cloudResetJournal");
    auto* dialog = host->findChild<kit::AmbrelConfirmationDialog*>("cloudJournalResetConfirmation");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->confirmButton()->text(), "重置");
    EXPECT_EQ(dialog->cancelButton()->text(), "取消");
    auto* message = dialog->findChild<QLabel*>("confirmationMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "旧记录会移到备份文件夹保留；未确认的原任务不再恢复，重新请求可能再次计费。");
    service->calls.clear();
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(service->called("resetRequestJournal"));
    EXPECT_FALSE(shown("cloudJournalReset"));
}

TEST_F(CloudAccountViewsTest, TheSetupSheetSwitchesToTheCloudFaceWhoseContentScrolls) {
    CloudAccountSnapshot out = CloudAccountSnapshot::empty();
    out.endpoint = "https://cloud.example.com";
    start(out);
    OnboardingSheet* sheet = showSetupSheet();
    ASSERT_NE(sheet->findChild<QWidget*>("onboardingSharing"), nullptr) << "the local face first";
    auto* use = sheet->findChild<QAbstractButton*>("onboardingUseCloud");
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->text(), "改用Ambrel云服务");
    QTest::mouseClick(use, Qt::LeftButton);
    settle();
    EXPECT_TRUE(useCloud);
    sheet->refresh();
    settle();
    QScrollArea* scroll = sheet->contentScroll();
    EXPECT_EQ(sheet->findChild<QWidget*>("onboardingSharing"), nullptr) << "no agent list or switch";
    ASSERT_NE(scroll->findChild<QLineEdit*>("cloud-phone"), nullptr);
    // Whatever its height, the step's last section can be brought into view.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    QWidget* last = scroll->findChild<QWidget*>("cloudAccountSection");
    ASSERT_NE(last, nullptr);
    EXPECT_LE(last->mapTo(scroll->viewport(), QPoint(0, last->height())).y(), scroll->viewport()->height());
    scroll->verticalScrollBar()->setValue(0);
    // Typing survives the sheet's redraws.
    QTest::keyClicks(scroll->findChild<QLineEdit*>("cloud-phone"), "13800138000");
    sheet->refresh();
    settle();
    EXPECT_EQ(scroll->findChild<QLineEdit*>("cloud-phone")->text(), "13800138000");
    quenby::testing::saveRender(sheet->grab().toImage(), "onboarding-cloud-face.png", renders);
    delete sheet;
}

// The real account service against a service whose certificate this
// computer does not trust: "获取验证码" answers under its own row, in view.
TEST_F(CloudAccountViewsTest, AnUntrustedServiceAnswersTheCodeRequestBesideTheButtonInTheSetupSheet) {
    quenby::testing::FakeCloudService cloud;  // https with the test authority, which nobody here trusts
    startOver(cloud.endpoint());
    controller->selectMode(ModelExecutionMode::cloud);
    settle();
    OnboardingSheet* sheet = showSetupSheet();
    QScrollArea* scroll = sheet->contentScroll();
    auto* pane = scroll->findChild<CloudAccountPane*>("cloudAccountPane");
    ASSERT_NE(pane, nullptr);
    auto* phone = scroll->findChild<QLineEdit*>("cloud-phone");
    ASSERT_NE(phone, nullptr);
    QTest::keyClicks(phone, "13800138000");
    settle();
    auto* request = scroll->findChild<QAbstractButton*>("cloudRequestCode");
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(request->isEnabled());
    QTest::mouseClick(request, Qt::LeftButton);
    settle();
    QWidget* answer = pane->feedback(CloudAccountPaneArea::account);
    ASSERT_NE(answer, nullptr);
    ASSERT_TRUE(answer->isVisibleTo(sheet));
    auto* text = answer->findChild<QLabel*>("cloudMessageText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), kCloudUntrustedCertificateMessage);
    // Below the button, and within what the sheet shows.
    const QRect shown(answer->mapTo(scroll->viewport(), QPoint()), answer->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << shown.y() << " of " << scroll->viewport()->height();
    EXPECT_GT(shown.top(), request->mapTo(scroll->viewport(), QPoint(0, request->height())).y());
    for (const auto area : {CloudAccountPaneArea::mode, CloudAccountPaneArea::consent})
        EXPECT_FALSE(pane->feedback(area)->isVisibleTo(sheet)) << "only beside the button pressed";
    quenby::testing::saveRender(sheet->grab().toImage(), "onboarding-cloud-untrusted.png", renders);
    delete sheet;
}

// Each answer shows in the card of the button pressed: the connection
// check's in the consent card, a security code's under its step.
TEST_F(CloudAccountViewsTest, EachAnswerShowsBesideTheButtonPressed) {
    start(signedIn(true));
    service->overview.currentDeviceId = Uuid::random();
    service->failures["verifyConnection"] =
        std::make_exception_ptr(HttpTransportError(HttpTransportError::Kind::tls, "certificate"));
    service->failures["requestSecurityCode"] = std::make_exception_ptr(CloudServiceError::service("INVALID_PHONE"));
    showPage(2200);
    click("cloudVerifyConnection");
    QWidget* consent = pane()->feedback(CloudAccountPaneArea::consent);
    ASSERT_TRUE(consent->isVisibleTo(host.get()));
    EXPECT_EQ(consent->findChild<QLabel*>("cloudMessageText")->text(), kCloudUntrustedCertificateMessage);
    EXPECT_FALSE(pane()->feedback(CloudAccountPaneArea::account)->isVisibleTo(host.get()));
    EXPECT_TRUE(child<QWidget>("cloudConsentSection")->isAncestorOf(consent));

    CloudAccountManagementPane* management = pane()->management();
    ASSERT_NE(management, nullptr);
    click("cloudSecurityToggle");
    type("cloudCurrentPhone", "13800138000");
    click("cloudCurrentRequestCode");
    auto* step = management->findChild<QLabel*>("cloudReauthenticateMessage");
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->isVisibleTo(host.get()));
    EXPECT_EQ(step->text(), QString::fromStdString(CloudServiceError::serviceMessage("INVALID_PHONE")));
    EXPECT_FALSE(child<QLabel>("cloudCommerceMessage")->isVisibleTo(host.get())) << "not in the membership card";
    EXPECT_FALSE(child<QLabel>("cloudChangePhoneMessage")->isVisibleTo(host.get())) << "not under the other step";
    EXPECT_TRUE(consent->isVisibleTo(host.get())) << "the account's own answer stays in its card";
    render(host.get(), "cloud-answers-beside-buttons.png");
}

// Signing out leaves the commerce panes marked for deletion; the page may
// go before the event loop deletes them (quitting right away).
TEST_F(CloudAccountViewsTest, ThePageGoesRightAfterSigningOut) {
    start(signedIn(true));
    service->overview.currentDeviceId = Uuid::random();
    showPage(2200);
    ASSERT_NE(pane()->membership(), nullptr);
    service->current = CloudAccountSnapshot::empty();
    service->current.endpoint = "https://cloud.example.com";
    QTest::mouseClick(child<QAbstractButton>("cloudLogout"), Qt::LeftButton);
    main.runUntilIdle();  // the sign-out and the reload, not Qt's deferred deletions
    ASSERT_EQ(pane()->membership(), nullptr) << "signed out";
    page.reset();
    settle();
}

}  // namespace
