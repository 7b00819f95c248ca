// Every page of the main window at its minimum size with the longest values
// a user can give it: a 500-character website rule, a long agent name, a long
// path in a failure, memories with long titles and application names, a signed-in cloud account with long plans, devices and an
// order, a connected suite with long names; and every view again over a dark
// desktop palette, at 1 and 2 device pixels per point, with its sheets and
// dialogs. Written out as
// PNG files (also to $AMBREL_RENDER_DIR when set, for people to look at), and
// checked: no control leaves the window, no wrapped text runs past its
// label's edge, the dark desktop gets a dark window,
// no text is one of Qt's English stock texts or an English date.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include "QuenbyApp/MemoryTestFixture.h"
#include "QuenbyApp/cloud/CloudFailureText.h"
#include "QuenbyApp/connectors/ConnectorViewFakes.h"
#include "QuenbyApp/ui/MainWindowFixture.h"
#include "QuenbyApp/window/views/CloudAccountView.h"
#include "QuenbyApp/window/views/ConnectorsView.h"
#include "QuenbyApp/window/views/TidewellConnectorDetail.h"
#include "QuenbyCore/connectors/ConnectorStore.h"
#include "QuenbyCore/foundation/HttpClient.h"
#include "QuenbyCore/memory/store/MemoryPreview.h"
#include "support/FakeSecretStore.h"
#include "support/WrappedTextChecks.h"
#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"
#include "QuenbyApp/window/views/AmbrelApplicationChooser.h"
#include "QuenbyApp/window/views/AmbrelCapturePage.h"
#include "QuenbyApp/window/views/AmbrelGeneralPage.h"
#include "QuenbyApp/window/views/AmbrelMemoryPage.h"
#include "QuenbyApp/window/views/AskHistorySheet.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

// A signed-in cloud account with the longest texts each field can bring:
// the terms awaiting consent, pending tasks, a lost journal key, long plans,
// entitlements, devices and a pending order. Refreshing it fails on the
// service's certificate, the longest of the answers.
class LongestCloudService final : public CloudAccountService {
public:
    LongestCloudService(const std::filesystem::path& root, CloudAccountSupport support)
        : CloudAccountService(root, CloudEnvironment{}, std::nullopt, support) {}

    bool refreshFails = false;

    CloudAccountSnapshot snapshot(std::stop_token) override {
        CloudAccountSnapshot s = CloudAccountSnapshot::empty();
        s.endpoint = "https://cloud.example.com/" + std::string(120, 'e');
        s.isSignedIn = true;
        s.accountLabel = "尾号 8000 的账号（一个很长很长的账号备注名称，用来看换行）" + std::string(60, 'L');
        s.destinationID = "ambrel-cloud:user:device";
        CloudCapabilities c;
        c.privacyVersion = "privacy-" + std::string(80, 'v');
        c.inferenceScope = "cn-mainland";
        c.destination = "bailian-beijing";
        c.paymentProvider = "wechat_native";
        c.invitationRedemptionEnabled = true;
        s.capabilities = c;
        s.availableUnits = 123'456'789;
        s.pendingRequestCount = 1'234;
        s.journalNeedsReset = true;
        return s;
    }
    void refreshAccount(std::stop_token) override {
        if (refreshFails) throw HttpTransportError(HttpTransportError::Kind::tls, "certificate");
    }
    CloudCommerceOverview commerceOverview(std::stop_token) override {
        CloudCommerceOverview o;
        o.currentDeviceId = Uuid::random();
        CloudDevice self{*o.currentDeviceId, "这台电脑：" + std::string(100, 'D'), "2025-01-01T00:00:00Z",
                         "2025-03-01T00:00:00Z", std::nullopt};
        CloudDevice other{Uuid::random(), "办公室里那台名字特别长的工作站" + std::string(100, 'W'),
                          "2025-01-01T00:00:00Z", "2025-03-01T00:00:00Z", std::nullopt};
        o.devices = {self, other};
        CloudEntitlement e;
        e.id = Uuid::random();
        e.source = "一个服务端新加的很长的权益来源名称" + std::string(60, 'S');
        e.startsAt = "2025-03-01T00:00:00Z";
        e.endsAt = "2099-04-01T00:00:00Z";
        e.grantedUnits = 999'999'999;
        e.status = "active";
        o.entitlements = {e};
        CloudPlan plan;
        plan.id = "yearly";
        plan.title = "年度专业会员（含团队协作与优先排队）" + std::string(40, 'P');
        plan.priceFen = 99'999'900;
        plan.currency = "CNY";
        plan.days = 365;
        plan.quotaUnits = 999'999'999;
        o.plans = {plan};
        CloudPurchaseOrder order;
        order.orderId = Uuid::random();
        order.plan = plan;
        order.status = "pending";
        order.priceFen = plan.priceFen;
        order.currency = "CNY";
        order.expiresAt = "2099-01-01T00:00:00Z";
        order.codeUrl = "weixin://wxpay/bizpayurl?pr=Ab12Cd34Ef";
        order.pollAfterMs = 2000;
        o.order = order;
        return o;
    }
};

// The suite's API, never reached: the page only draws the stored state.
struct OfflineSuite final : TidewellSuiteAccess {
    [[noreturn]] static void offline() { throw std::runtime_error("offline"); }
    TidewellCredentials exchange(const std::string&, const std::string&, const TidewellCredentials&,
                                 const std::vector<std::string>&, std::stop_token) override { offline(); }
    TidewellCredentials refresh(const TidewellCredentials&, std::stop_token) override { offline(); }
    ConnectorAccount account(const TidewellCredentials&, std::stop_token) override { offline(); }
    std::vector<ConnectorCalendar> calendars(const std::string&, std::stop_token) override { offline(); }
    ConnectorSnapshot sync(const ConnectorAccount&, const ConnectorSelection&, const std::vector<ConnectorCalendar>&,
                           const std::string&, Timestamp, std::stop_token) override {
        offline();
    }
};

// A connected suite whose names and failure are as long as they come.
ConnectorState longestConnectorState() {
    using namespace connector_testing;
    ConnectorState s = connectedState(3);
    s.account = ConnectorAccount{"acct-1", "一个名字非常长的团队成员（产品与设计部门）" + std::string(80, 'N'), "tenant-1",
                                 "cli_" + std::string(60, 'a')};
    s.calendars[1].title = "一个名字非常非常长的项目日历" + std::string(120, 'C');
    s.selection = {{"cal-1", "cal-2"}, true};
    s.snapshot = snapshot(3);
    s.snapshot->records[0].title = "一个标题非常长的日程" + std::string(200, 'T');
    s.failureMessage = "同步失败：" + std::string(300, 'f');
    return s;
}

class MinimumSizeRenderTest : public MainWindowFixture<MemoryFixture> {
protected:
    void SetUp() override {
        MemoryFixture::SetUp();
        cloudService = longestCloud = std::make_shared<LongestCloudService>(
            dir / "cloud", CloudAccountSupport{.secrets = &keychain, .clock = &clock, .notifications = &center});
        connectorSecrets = &keychain;
        connectorClient = std::make_shared<OfflineSuite>();
        ConnectorStore(dir / "connectors").save(longestConnectorState());
        quenby::testing::offscreenApplication();
        withMarkers = true;
        captureWorkMarker = [](Timestamp, markers::WorkMarkerStore&, CaptureMarkerRecorder::Completion) {};
        // Memories of today with the longest texts a memory brings: its title,
        // its description and the applications it names.
        for (const MemoryGranularity granularity : {MemoryGranularity::tenMinutes, MemoryGranularity::sixHours}) {
            MemoryPreview preview;
            preview.id = Uuid::random();
            preview.granularity = granularity;
            preview.windowStartedAt = at(granularity == MemoryGranularity::sixHours ? kDay : kNow - 900);
            preview.windowEndedAt = at(granularity == MemoryGranularity::sixHours ? kDay + 6 * 3600 : kNow - 300);
            preview.createdAt = preview.windowEndedAt;
            preview.eventCount = 99'999;
            preview.title = "一个非常长的记忆标题，写清楚这段时间做了什么" + std::string(300, 'T');
            preview.description = "整理了 /home/someone/projects/" + std::string(200, 'p') + "/报告.md 里的" +
                                 std::string(300, 'd') + "，还有很多很多说明文字需要换行显示";
            preview.applications = {"org.example." + std::string(200, 'x'), "一个名字非常非常长的应用程序" +
                                   std::string(120, 'A'), "firefox", "org.gnome.TextEditor", "code"};
            preview.resourceFilename = "2024-05-01T09-50-00Z-" + std::string(60, 'f') + ".md";
            memory.stored.push_back(preview);
        }
        AgentBindingSettings saved = readySettings();
        saved.agents[0].displayName = "一个名字非常非常长的本地 Agent 程序（团队内部定制版本，包含很多说明文字）" +
                                      std::string(80, 'A');
        LocalAgentConfiguration missing = agent("b");
        missing.displayName = std::string(160, 'B');
        missing.executablePath.clear();
        missing.isAvailable = false;
        saved.agents.push_back(missing);
        // A stored recommendation with the longest texts, words and target a card can get.
        AmbrelRecommendationRecord longest;
        longest.id = Uuid::random();
        longest.createdAt = at(kNow - 60);
        longest.updatedAt = longest.createdAt;
        longest.kind = AmbrelSuggestionKind::waitingResolved;
        longest.title = "一个非常长的建议标题" + std::string(300, 'T');
        longest.message = std::string(400, 'm') + "，还有很多很多说明文字需要换行显示";
        longest.reason = "https://example.com/" + std::string(300, 'r');
        longest.relatedWorkItemTitle = std::string(200, 'W');
        longest.currentProgress = std::string(300, 'p');
        longest.deliveryState = AmbrelRecommendationDeliveryState::presented;
        longest.feedback = AmbrelSuggestionFeedback::notUseful;
        longest.contextTarget = WorkContextTarget::make(WorkContextTargetKind::file, std::string(200, 'f'),
                                                        std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                        at(kNow - 60));
        longest.source = "snapshot";
        AmbrelPresentationState presentation;
        presentation.recommendationRecords = {longest};
        activeWork.savePresentationState(presentation);
        buildReady(saved);
        model->addExclusion(ObservationRuleScope::url, std::string(496, 'a') + ".com");
        model->addExclusion(ObservationRuleScope::application, "org.example." + std::string(200, 'x'));
        run();
        showWindow({MainWindow::kMinimumWidth, MainWindow::kMinimumHeight}, true);
    }
    // Every visible button of the window lies within it, left to right.
    void expectControlsWithinTheWindow(const QString& page) {
        const int width = window->width();
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(window.get()) || button->window() != window.get()) continue;
            const QRect frame(button->mapTo(window.get(), QPoint(0, 0)), button->size());
            EXPECT_GE(frame.left(), 0) << page.toStdString() << ": " << button->objectName().toStdString();
            EXPECT_LE(frame.right(), width) << page.toStdString() << ": " << button->objectName().toStdString() << " "
                                            << button->text().toStdString();
        }
    }
    // `widget` drawn at 1 and 2 device pixels per point, saved as
    // "<name>-x1.png" and "<name>-x2.png"; the first is returned.
    QImage saveAtBothScales(QWidget& widget, const QString& name) {
        QImage first;
        for (const int scale : {1, 2}) {
            QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            widget.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            painter.end();
            quenby::testing::saveRender(image, QString("%1-x%2.png").arg(name).arg(scale), renders);
            if (scale == 1) first = image;
        }
        return first;
    }
    // Every text `root` shows is the interface's Chinese: none of Qt's English
    // stock texts, no English month or AM/PM in a date.
    static void expectChineseTexts(QWidget* root, const QString& view) {
        static const QStringList stock = {"Cancel", "OK", "Open", "Save", "Close", "Yes", "No", "Apply", "Look in:",
                                          "File name:", "Discard", "Retry", "Ignore", "Help"};
        static const QRegularExpression englishDate(
            "\\b(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)\\b|\\d\\s?(AM|PM)\\b");
        QStringList texts;
        for (auto* label : root->findChildren<QLabel*>())
            if (label->isVisibleTo(root)) texts << label->text();
        for (auto* button : root->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(root)) texts << button->text();
        for (auto* field : root->findChildren<QLineEdit*>())
            if (field->isVisibleTo(root)) texts << field->placeholderText();
        for (const QString& text : texts) {
            const QString bare = QString(text).remove('&').trimmed();
            EXPECT_FALSE(stock.contains(bare)) << view.toStdString() << ": " << text.toStdString();
            EXPECT_FALSE(englishDate.match(text).hasMatch()) << view.toStdString() << ": " << text.toStdString();
        }
    }
    // Whether `image` is dark at `point`.
    static bool isDarkAt(const QImage& image, QPoint point) { return image.pixelColor(point).lightness() < 128; }
    // The account page with its longest answer: a refresh refused for the service's certificate.
    void showLongestAccountAnswer() {
        auto* page = dynamic_cast<CloudAccountView*>(window->currentPage());
        ASSERT_NE(page, nullptr);
        longestCloud->refreshFails = true;
        auto* refresh = page->findChild<QAbstractButton*>("cloudRefreshStatus");
        ASSERT_NE(refresh, nullptr);
        refresh->click();
        settle();
        auto* answer = page->pane()->feedback(CloudAccountPaneArea::account);
        ASSERT_TRUE(answer->isVisibleTo(page));
        EXPECT_EQ(answer->findChild<QLabel*>("cloudMessageText")->text(), kCloudUntrustedCertificateMessage);
    }

    quenby::testing::FakeSecretStore keychain;
    std::shared_ptr<LongestCloudService> longestCloud;
};

// The main window's pages, and a failure naming a long path.
const struct {
    AmbrelDestination destination;
    const char* name;
} pages[] = {{AmbrelDestination::home, "home"},
             {AmbrelDestination::memory, "memory"},
             {AmbrelDestination::connectors, "connectors"},
             {AmbrelDestination::account, "account"},
             {AmbrelDestination::recommendations, "recommendations"},
             {AmbrelDestination::agent, "agent"},
             {AmbrelDestination::capture, "capture"},
             {AmbrelDestination::general, "general"}};
const std::string longPath = "无法写入 /home/someone/.local/share/Quenby/" + std::string(40, 'd') +
                             "/memories/resources/2026-12-15T21-40-00Z-abcdef-memory-summary.md：权限不足";

}  // namespace

TEST_F(MinimumSizeRenderTest, NothingLeavesTheWindowAtTheMinimumSize) {
    model->showErrorMessage(longPath);
    settle();
    for (const auto& p : pages) {
        open(p.destination);
        ASSERT_EQ(window->size(), QSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight)) << p.name;
        if (p.destination == AmbrelDestination::capture) {
            auto* capture = dynamic_cast<AmbrelCapturePage*>(window->currentPage());
            ASSERT_NE(capture, nullptr);
            capture->setExclusionScope(ObservationRuleScope::url);
            capture->domainField()->setText(QString(500, 'w'));
            settle();
            auto* rule = capture->findChild<QLabel*>("websiteRule");
            ASSERT_NE(rule, nullptr);
            EXPECT_TRUE(rule->toolTip().contains(QString(496, 'a'))) << "the whole rule in its tooltip";
            // The rules are at the bottom of the page.
            window->resize(MainWindow::kMinimumWidth, 1400);
            settle();
            expectControlsWithinTheWindow("capture (tall)");
            quenby::testing::expectNoTextCut(window.get(), "capture (tall)");
            quenby::testing::saveRender(window->grab().toImage(), "minimum-capture-full.png", renders);
            window->resize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
            settle();
        }
        if (p.destination == AmbrelDestination::memory) {
            // Each memory of the history, with its application chips, lies within the window.
            const auto rows = window->findChildren<QWidget*>("timelineRow");
            EXPECT_EQ(rows.size(), 2);
            for (QWidget* row : rows)
                EXPECT_LE(row->mapTo(window.get(), QPoint(row->width(), 0)).x(), window->width());
        }
        if (p.destination == AmbrelDestination::general) {
            auto* general = dynamic_cast<AmbrelGeneralPage*>(window->currentPage());
            ASSERT_NE(general, nullptr);
            // The page's two messages at their longest: a login item that cannot
            // be written and an export that failed, each naming a long path.
            GeneralPageContent content = general->content();
            content.launchAtLoginError = "无法写入登录启动项（" + longPath + "）。";
            content.diagnostics.message = "诊断包生成失败：" + longPath;
            content.diagnostics.messageIsError = true;
            general->setContent(content);
            // The about section is at the bottom of the page.
            window->resize(MainWindow::kMinimumWidth, 1400);
            settle();
            expectControlsWithinTheWindow("general (tall)");
            quenby::testing::expectNoTextCut(window.get(), "general (tall)");
            quenby::testing::saveRender(window->grab().toImage(), "minimum-general-full.png", renders);
            window->resize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
            settle();
        }
        if (p.destination == AmbrelDestination::account || p.destination == AmbrelDestination::connectors) {
            if (p.destination == AmbrelDestination::account) showLongestAccountAnswer();
            // Both pages run far below the fold.
            window->resize(MainWindow::kMinimumWidth, 3000);
            settle();
            expectControlsWithinTheWindow(QString("%1 (tall)").arg(p.name));
            quenby::testing::expectNoTextCut(window.get(), QString("%1 (tall)").arg(p.name));
            quenby::testing::saveRender(window->grab().toImage(), QString("minimum-%1-full.png").arg(p.name), renders);
            window->resize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
            settle();
        }
        expectControlsWithinTheWindow(p.name);
        quenby::testing::expectNoTextCut(window.get(), p.name);
        quenby::testing::saveRender(window->grab().toImage(), QString("minimum-%1.png").arg(p.name), renders);
    }
}

// Every page, the ask sheet, setup's four steps, the application chooser and a
// confirmation at the minimum size with the longest values, over the light
// and a dark desktop palette, at 1 and 2 device pixels per point.
TEST_F(MinimumSizeRenderTest, EveryViewInLightAndDarkAtBothScales) {
    const QPalette light = QApplication::palette();
    const struct {
        const char* name;
        QPalette palette;
    } looks[] = {{"light", light}, {"dark", darkDesktopPalette()}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        const bool dark = std::string(look.name) == "dark";
        QApplication::setPalette(look.palette);
        window.reset();
        showWindow({MainWindow::kMinimumWidth, MainWindow::kMinimumHeight}, true);
        model->showErrorMessage(longPath);
        settle();
        for (const auto& p : pages) {
            open(p.destination);
            const QString name = QString("minimum-%1-%2").arg(p.name, look.name);
            expectControlsWithinTheWindow(name);
            expectChineseTexts(window.get(), name);
            const QImage image = saveAtBothScales(*window, name);
            // The page's ground, right of the sidebar and below the banner.
            EXPECT_EQ(isDarkAt(image, QPoint(image.width() - 12, image.height() - 12)), dark) << name.toStdString();
        }

        open(AmbrelDestination::memory);
        auto* memoryPage = dynamic_cast<AmbrelMemoryPage*>(window->currentPage());
        ASSERT_NE(memoryPage, nullptr);
        memoryPage->openAskSheet();
        settle();
        ASSERT_NE(memoryPage->askSheet(), nullptr);
        expectChineseTexts(memoryPage->askSheet(), "ask sheet");
        saveAtBothScales(*memoryPage->askSheet(), QString("minimum-ask-sheet-%1").arg(look.name));
        memoryPage->askSheet()->close();
        settle();

        platform::DesktopEntryIndex::Entry e;
        e.id = "org.example.Long";
        e.name = "一个名字很长的应用" + std::string(500, 'L');
        e.type = "Application";
        platform::DesktopEntryIndex::Entry editor;
        editor.id = "org.gnome.TextEditor";
        editor.name = "Text Editor";
        editor.type = "Application";
        AmbrelApplicationChooser* chooser = openApplicationChooser({e, editor});
        ASSERT_NE(chooser, nullptr) << "opened and loaded";
        auto* capture = dynamic_cast<AmbrelCapturePage*>(window->currentPage());
        ASSERT_NE(capture, nullptr);
        expectChineseTexts(chooser, "chooser");
        const QImage chooserImage = saveAtBothScales(*chooser, QString("minimum-chooser-%1").arg(look.name));
        EXPECT_EQ(isDarkAt(chooserImage, QPoint(8, chooserImage.height() / 2)), dark);
        // The long name stays within the list, elided.
        EXPECT_LE(chooser->list()->visualItemRect(chooser->list()->item(0)).right(),
                  chooser->list()->viewport()->width());
        chooser->reject();
        settle();

        auto* clear = capture->findChild<QAbstractButton*>("clearHistory");
        ASSERT_NE(clear, nullptr);
        clear->click();
        settle();
        kit::AmbrelConfirmationDialog* confirmation = capture->confirmation();
        ASSERT_NE(confirmation, nullptr);
        expectChineseTexts(confirmation, "confirmation");
        const QImage confirmationImage =
            saveAtBothScales(*confirmation, QString("minimum-confirmation-%1").arg(look.name));
        EXPECT_EQ(isDarkAt(confirmationImage, QPoint(8, confirmationImage.height() / 2)), dark);
        confirmation->reject();
        settle();

        open(AmbrelDestination::connectors);
        auto* connectors = dynamic_cast<ConnectorsView*>(window->currentPage());
        ASSERT_NE(connectors, nullptr);
        auto* cardButton = connectors->card(ConnectorProvider::tidewell)->findChild<QAbstractButton*>("cardButton");
        ASSERT_NE(cardButton, nullptr);
        cardButton->click();
        settle();
        TidewellConnectorDetail* detail = connectors->tidewellSheet();
        ASSERT_NE(detail, nullptr);
        expectChineseTexts(detail, "connector sheet");
        quenby::testing::expectNoTextCut(detail, "connector sheet");
        const QImage detailImage = saveAtBothScales(*detail, QString("minimum-connector-sheet-%1").arg(look.name));
        EXPECT_EQ(isDarkAt(detailImage, QPoint(8, detailImage.height() / 2)), dark);
        detail->close();
        settle();

        window->rerunOnboarding();
        settle();
        OnboardingSheet* sheet = window->onboarding()->sheet();
        ASSERT_NE(sheet, nullptr);
        for (int step = 0; step < 4; ++step) {
            window->onboarding()->flow()->setStep(step);
            settle();
            QTest::qWait(300);  // the step's fade-in
            settle();
            const QString name = QString("minimum-setup-%1-%2").arg(step + 1).arg(look.name);
            expectChineseTexts(sheet, name);
            EXPECT_TRUE(window->geometry().contains(sheet->geometry())) << name.toStdString();
            const QImage image = saveAtBothScales(*sheet, name);
            EXPECT_EQ(isDarkAt(image, QPoint(image.width() / 2, image.height() - 8)), dark) << name.toStdString();
        }
        sheet->hide();
        settle();
    }
    QApplication::setPalette(light);
}
