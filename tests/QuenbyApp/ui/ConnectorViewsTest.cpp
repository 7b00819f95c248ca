// The connectors page, the suite's sheet and the planned-provider sheet on
// Qt's offscreen platform, over a fake source: what each shows in each state,
// what its controls call, and the App Secret emptied on every way out.
// Renders are written out as PNG files (also to $AMBREL_RENDER_DIR when set).

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "QuenbyApp/connectors/ConnectorViewFakes.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"
#include "QuenbyApp/window/kit/AmbrelSwitch.h"
#include "QuenbyApp/window/views/ConnectorPlannedDetail.h"
#include "QuenbyApp/window/views/ConnectorsView.h"
#include "QuenbyApp/window/views/TidewellConnectorDetail.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::connector_testing;

namespace {

template <class W = QWidget>
W* child(const QWidget* parent, const char* name) {
    W* found = parent->findChild<W*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QString labelText(const QWidget* parent, const char* name) {
    QLabel* label = child<QLabel>(parent, name);
    return label ? label->text() : QString();
}

bool shown(const QWidget* parent, const char* name) {
    QWidget* w = child(parent, name);
    return w && w->isVisibleTo(w->window());
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        // Closed sheets are deleted later; no event loop runs here to do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class ConnectorViewsTest : public ::testing::Test {
protected:
    void SetUp() override { quenby::testing::offscreenApplication(); }

    void render(QWidget* widget, const QString& name) {
        settle();
        quenby::testing::saveRender(widget->grab().toImage(), name, renders_);
    }

    ConnectorState connectedWith(size_t calendarCount, size_t records) {
        ConnectorState s = connectedState(calendarCount);
        s.selection = {{"cal-1", "cal-3"}, true};
        s.authorizedAgentID = "coder";
        s.snapshot = snapshot(records);
        if (records > 2) {
            ConnectorRecord& allDay = s.snapshot->records[0];
            allDay.allDay = true;
            allDay.title = "季度规划会";
            allDay.detail = "与产品、设计一起过下季度路线图。\n需要提前准备上季度的数据回顾。";
            allDay.sourceURL = "https://app." + std::string(tidewellWebDomain()) + "/calendar/event/1";
            s.snapshot->records[1] = task("task-1", "整理周报", kFetchedAt + 1800);
            s.snapshot->records[1].status = "done";
            s.snapshot->records[2].status = "cancelled";
            s.snapshot->records[2].title = "<b>不是标记</b> 已取消的评审";
        }
        return s;
    }

    TidewellConnectorDetail* openSheet(ConnectorsView& page) {
        QAbstractButton* button = child<QAbstractButton>(page.card(ConnectorProvider::tidewell), "cardButton");
        button->click();
        settle();
        return page.tidewellSheet();
    }

    FakeConnectorSource source_;
    quenby::testing::TempDir renders_;
};

TEST_F(ConnectorViewsTest, PageStates) {
    ConnectorsView page(source_);
    page.resize(860, 640);
    page.show();
    QWidget* tidewell = page.card(ConnectorProvider::tidewell);
    ASSERT_NE(tidewell, nullptr);
    auto* button = child<QAbstractButton>(tidewell, "cardButton");

    // Unreadable: banner, "读取失败", disabled button and the reload button.
    source_.publish([](ConnectorPublished& p) {
        p.isLoaded = false;
        p.errorMessage = "连接器记录无法读取，已有内容未被覆盖。请检查本地存储后重试。";
        p.statusTitle = "读取失败";
    });
    EXPECT_TRUE(shown(&page, "connectorBanner"));
    EXPECT_EQ(labelText(&page, "connectorBannerText"), "连接器记录无法读取，已有内容未被覆盖。请检查本地存储后重试。");
    EXPECT_EQ(labelText(tidewell, "cardStatus"), "读取失败");
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(shown(&page, "reloadConnectors"));
    render(&page, "connectors-unreadable.png");
    child<QAbstractButton>(&page, "reloadConnectors")->click();
    EXPECT_EQ(source_.reloads, 1);
    source_.publish([](ConnectorPublished& p) {
        p.isLoaded = true;
        p.errorMessage.reset();
        p.statusTitle = "未连接";
    });
    EXPECT_FALSE(shown(&page, "reloadConnectors"));
    EXPECT_FALSE(shown(&page, "connectorBanner"));
    EXPECT_TRUE(button->isEnabled());

    // Without an account.
    EXPECT_FALSE(shown(&page, "connectedCount"));
    EXPECT_EQ(button->text(), "连接");
    EXPECT_EQ(labelText(tidewell, "cardCaption"), "企业自建应用");
    const QColor secondaryStatus = child<QLabel>(tidewell, "cardStatus")->palette().color(QPalette::WindowText);
    render(&page, "connectors-no-account.png");

    // Connected with a snapshot.
    source_.publish([&](ConnectorPublished& p) {
        p.state = connectedWith(3, 5);
        p.statusTitle = "已连接";
    });
    EXPECT_TRUE(shown(&page, "connectedCount"));
    EXPECT_EQ(button->text(), "管理连接");
    EXPECT_TRUE(labelText(tidewell, "cardCaption").startsWith("上次同步 "));
    EXPECT_FALSE(labelText(tidewell, "cardCaption").contains("年"));
    EXPECT_NE(child<QLabel>(tidewell, "cardStatus")->palette().color(QPalette::WindowText), secondaryStatus);
    EXPECT_FALSE(shown(tidewell, "cardProgress"));
    render(&page, "connectors-connected.png");

    // During a job: progress, the operation text, the button still opens the sheet.
    source_.publish([](ConnectorPublished& p) {
        p.operation = "正在同步";
        p.statusTitle = "正在同步";
    });
    EXPECT_TRUE(shown(tidewell, "cardProgress"));
    EXPECT_EQ(labelText(tidewell, "cardStatus"), "正在同步");
    EXPECT_TRUE(button->isEnabled());
    render(&page, "connectors-syncing.png");
    TidewellConnectorDetail* sheet = openSheet(page);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(page.selected(), ConnectorProvider::tidewell);
    sheet->reject();
    settle();
    EXPECT_FALSE(page.selected().has_value());
    EXPECT_EQ(page.tidewellSheet(), nullptr);

    // The planned cards never change.
    for (ConnectorProvider p : {ConnectorProvider::wecom, ConnectorProvider::dingtalk, ConnectorProvider::systemCalendar}) {
        EXPECT_EQ(labelText(page.card(p), "cardStatus"), "尚未接入");
        EXPECT_EQ(child<QAbstractButton>(page.card(p), "cardButton")->text(), "查看详情");
    }
}

TEST_F(ConnectorViewsTest, PlannedSheetOpensAndClosesWithDoneOrReturn) {
    ConnectorsView page(source_);
    page.resize(860, 640);
    page.show();
    child<QAbstractButton>(page.card(ConnectorProvider::dingtalk), "cardButton")->click();
    settle();
    ConnectorPlannedDetail* sheet = page.plannedSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->provider(), ConnectorProvider::dingtalk);
    EXPECT_EQ(sheet->width(), ConnectorPlannedDetail::kWidth);
    EXPECT_EQ(labelText(sheet, "plannedNotice"),
              "此连接器尚未提供连接功能。接入完成后，你可以在这里授权、选择范围和管理同步。");
    render(sheet, "connectors-planned.png");
    child<QAbstractButton>(sheet, "doneButton")->click();
    settle();
    EXPECT_EQ(page.plannedSheet(), nullptr);
    EXPECT_FALSE(page.selected().has_value());

    child<QAbstractButton>(page.card(ConnectorProvider::systemCalendar), "cardButton")->click();
    settle();
    ASSERT_NE(page.plannedSheet(), nullptr);
    QTest::keyClick(page.plannedSheet(), Qt::Key_Return);
    settle();
    EXPECT_EQ(page.plannedSheet(), nullptr);
}

TEST_F(ConnectorViewsTest, GridWrapsColumnsOfAtLeast285InOrder) {
    ConnectorsView page(source_);
    page.show();
    struct Case {
        int width;
        int columns;
    };
    for (const Case c : {Case{400, 1}, Case{700, 2}, Case{1000, 3}, Case{1400, 3}}) {
        SCOPED_TRACE(c.width);
        page.resize(c.width, 900);
        settle();
        std::vector<QRect> cells;
        for (ConnectorProvider p : allConnectorProviders()) cells.push_back(page.card(p)->geometry());
        int firstRow = 0;
        for (const QRect& r : cells) firstRow += r.y() == cells[0].y() ? 1 : 0;
        EXPECT_EQ(firstRow, c.columns);
        for (size_t i = 0; i < cells.size(); ++i) {
            EXPECT_GE(cells[i].width(), 285);
            // Reading order: left to right, then the next row.
            if (i > 0) {
                EXPECT_TRUE(cells[i].y() > cells[i - 1].y() || cells[i].x() > cells[i - 1].x());
            }
        }
    }
}

// A connect the controller refuses keeps the App ID, beside the message that
// says what is wrong with it; the secret is emptied as after every press.
TEST_F(ConnectorViewsTest, ARefusedAppIDKeepsTheAppIDAndEmptiesTheSecret) {
    TidewellConnectorDetail sheet(source_);
    sheet.show();
    QTest::keyClicks(sheet.appIDField(), "app_123");
    QTest::keyClicks(sheet.secretField(), "s3cret");
    source_.refuseConnect = true;
    child<QAbstractButton>(&sheet, "authorizeButton")->click();
    source_.publish([](ConnectorPublished& p) { p.errorMessage = ConnectorController::kAppIDPrefixMessage; });
    ASSERT_EQ(source_.connects.size(), 1u);
    EXPECT_EQ(sheet.appIDField()->text(), "app_123");
    EXPECT_TRUE(sheet.secretField()->text().isEmpty());
    EXPECT_EQ(labelText(&sheet, "statusMessageText").toStdString(), ConnectorController::kAppIDPrefixMessage);
    render(&sheet, "tidewell-setup-wrong-app-id.png");
}

TEST_F(ConnectorViewsTest, SetupHandsTheSecretOverOnceAndClearsIt) {
    TidewellConnectorDetail sheet(source_);
    sheet.show();
    EXPECT_EQ(sheet.size(), QSize(650, 680));
    QLineEdit* secret = sheet.secretField();
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    auto* authorize = child<QAbstractButton>(&sheet, "authorizeButton");
    EXPECT_FALSE(authorize->isEnabled());
    EXPECT_FALSE(shown(&sheet, "requirements"));
    render(&sheet, "tidewell-setup.png");

    QTest::keyClicks(sheet.appIDField(), "   ");
    QTest::keyClicks(secret, " ");
    EXPECT_FALSE(authorize->isEnabled());
    sheet.appIDField()->clear();
    QTest::keyClicks(sheet.appIDField(), " cli_abc ");
    EXPECT_TRUE(authorize->isEnabled());
    secret->clear();
    QTest::keyClicks(secret, " s3cret ");
    authorize->click();
    ASSERT_EQ(source_.connects.size(), 1u);
    EXPECT_EQ(source_.connects[0].appID, " cli_abc ");
    EXPECT_EQ(source_.connects[0].secret, " s3cret ");
    EXPECT_TRUE(source_.connects[0].calendars && source_.connects[0].tasks);
    EXPECT_TRUE(secret->text().isEmpty());

    // While authorising: the fields are disabled, "取消连接" calls cancel.
    source_.publish([](ConnectorPublished& p) {
        p.operation = "等待Tidewell授权";
        p.statusTitle = "等待Tidewell授权";
    });
    EXPECT_FALSE(child(&sheet, "setupFields")->isEnabled());
    EXPECT_EQ(labelText(&sheet, "operationText"), "等待Tidewell授权");
    EXPECT_FALSE(shown(&sheet, "authorizeButton"));
    child<QAbstractButton>(&sheet, "cancelConnect")->click();
    EXPECT_EQ(source_.cancels, 1);

    // Connected: the management, with the connected App ID in the draft.
    QTest::keyClicks(secret, "late");  // typed while disabled: ignored
    source_.publish([](ConnectorPublished& p) {
        p.operation.reset();
        p.state = connectedState();
        p.statusTitle = "请选择同步范围";
    });
    EXPECT_TRUE(shown(&sheet, "management"));
    EXPECT_TRUE(secret->text().isEmpty());
    EXPECT_EQ(sheet.model().draft().appID, "cli_a1b2c3");

    // Re-authorising, then back: the secret typed meanwhile is emptied.
    child<QAbstractButton>(&sheet, "reauthorize")->click();
    EXPECT_TRUE(shown(&sheet, "setup"));
    EXPECT_EQ(sheet.appIDField()->text(), "cli_a1b2c3");
    QTest::keyClicks(secret, "another");
    child<QAbstractButton>(&sheet, "backToManagement")->click();
    EXPECT_TRUE(secret->text().isEmpty());
    EXPECT_TRUE(shown(&sheet, "management"));
}

TEST_F(ConnectorViewsTest, EveryWayOutClearsTheSecret) {
    ConnectorsView page(source_);
    page.show();
    struct Way {
        const char* name;
        std::function<void(TidewellConnectorDetail*)> close;
    };
    const std::vector<Way> ways = {
        {"escape", [](TidewellConnectorDetail* s) { QTest::keyClick(s, Qt::Key_Escape); }},
        {"close button", [](TidewellConnectorDetail* s) { child<QAbstractButton>(s, "closeButton")->click(); }},
        {"hidden", [](TidewellConnectorDetail* s) { s->hide(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        TidewellConnectorDetail* sheet = openSheet(page);
        ASSERT_NE(sheet, nullptr);
        QLineEdit* secret = sheet->secretField();
        QTest::keyClicks(secret, "typed-secret");
        way.close(sheet);
        EXPECT_TRUE(secret->text().isEmpty());
        settle();
        if (page.tidewellSheet()) page.tidewellSheet()->reject();
        settle();
        TidewellConnectorDetail* again = openSheet(page);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(again->secretField()->text().isEmpty());
        again->reject();
        settle();
    }
    EXPECT_EQ(source_.observerCount(), 1u);  // only the page's own
}

TEST_F(ConnectorViewsTest, RequirementsDisclosureCopyAndConsole) {
    TidewellConnectorDetail sheet(source_);
    sheet.show();
    child<QAbstractButton>(&sheet, "requirementsToggle")->click();
    EXPECT_TRUE(shown(&sheet, "requirements"));
    EXPECT_EQ(labelText(&sheet, "requiredScopes"),
              "calendar:calendar:read\ncalendar:calendar.event:read\ntask:task:read\noffline_access");
    render(&sheet, "tidewell-setup-requirements.png");
    child<QAbstractButton>(&sheet, "copyRequirements")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "http://127.0.0.1:52736/connectors/tidewell/callback\ncalendar:calendar:read\n"
              "calendar:calendar.event:read\ntask:task:read\noffline_access");

    // Both switches off: only "offline_access", and the button is disabled.
    QTest::keyClicks(sheet.appIDField(), "cli_x");
    QTest::keyClicks(sheet.secretField(), "s");
    child<kit::AmbrelSwitch>(&sheet, "readCalendarsSwitch")->click();
    child<kit::AmbrelSwitch>(&sheet, "readTasksSwitch")->click();
    EXPECT_EQ(labelText(&sheet, "requiredScopes"), "offline_access");
    EXPECT_FALSE(child<QAbstractButton>(&sheet, "authorizeButton")->isEnabled());
    child<QAbstractButton>(&sheet, "copyRequirements")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://127.0.0.1:52736/connectors/tidewell/callback\noffline_access");

    child<QAbstractButton>(&sheet, "openConsole")->click();
    EXPECT_EQ(source_.opened, (std::vector<std::string>{"https://open.tidewell.example/app"}));
}

TEST_F(ConnectorViewsTest, RetryCleanupOnlyWithoutAnAccount) {
    const std::string message = "已停止连接并清除本地内容，但钥匙串凭据清理失败，请解锁后再次清理。";
    source_.publish([&](ConnectorPublished& p) { p.errorMessage = message; });
    TidewellConnectorDetail sheet(source_);
    sheet.show();
    EXPECT_TRUE(shown(&sheet, "retryCleanup"));
    EXPECT_EQ(labelText(&sheet, "statusMessageText").toStdString(), message);
    child<QAbstractButton>(&sheet, "retryCleanup")->click();
    EXPECT_EQ(source_.disconnects, 1);
    source_.publish([](ConnectorPublished& p) { p.state = connectedState(); });
    child<QAbstractButton>(&sheet, "reauthorize")->click();
    EXPECT_TRUE(shown(&sheet, "setup"));
    EXPECT_FALSE(shown(&sheet, "retryCleanup"));
}

TEST_F(ConnectorViewsTest, ManagementScopeEditorAndPreview) {
    source_.who = {"coder", "Coder CLI"};
    source_.publish([&](ConnectorPublished& p) {
        p.state = connectedWith(3, 61);
        p.statusTitle = "已连接";
    });
    TidewellConnectorDetail sheet(source_);
    sheet.show();
    ASSERT_TRUE(shown(&sheet, "management"));
    EXPECT_EQ(labelText(&sheet, "accountName"), "林晓");
    const auto switches = sheet.findChildren<kit::AmbrelSwitch*>("calendarSwitch");
    ASSERT_EQ(switches.size(), 3);
    EXPECT_TRUE(switches[0]->isChecked());
    EXPECT_FALSE(switches[1]->isChecked());
    EXPECT_TRUE(child<kit::AmbrelSwitch>(&sheet, "agentSwitch")->isChecked());
    EXPECT_EQ(labelText(&sheet, "agentSwitchLabel"), "允许 Coder CLI 使用所选内容辅助理解工作");
    EXPECT_EQ(labelText(&sheet, "previewSummary"), "共 61 条，以下展示前 60 条。");
    EXPECT_EQ(sheet.findChildren<QWidget*>("recordCard").size(), 60);
    EXPECT_EQ(sheet.findChildren<QWidget*>("recordLink").size(), 1);
    render(&sheet, "tidewell-management.png");

    // A record's link opens through the source.
    child<QAbstractButton>(&sheet, "recordLink")->click();
    ASSERT_EQ(source_.opened.size(), 1u);
    EXPECT_TRUE(source_.opened[0].find("/calendar/event/1") != std::string::npos);

    // Unsaved edits: "保存范围" enabled, "刷新" disabled.
    auto* save = child<QAbstractButton>(&sheet, "saveScope");
    auto* refresh = child<QAbstractButton>(&sheet, "refreshButton");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(refresh->isEnabled());
    refresh->click();
    EXPECT_EQ(source_.refreshes, 1);
    switches[1]->click();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(refresh->isEnabled());
    refresh->click();
    EXPECT_EQ(source_.refreshes, 1);
    save->click();
    ASSERT_EQ(source_.saves.size(), 1u);
    EXPECT_EQ(source_.saves[0].first.calendarIDs, (std::vector<std::string>{"cal-1", "cal-3", "cal-2"}));
    EXPECT_EQ(source_.saves[0].second, "coder");
    // The controller stored it: nothing unsaved any more.
    source_.publish([&](ConnectorPublished& p) {
        p.state.selection = source_.saves[0].first;
        p.state.snapshot.reset();
    });
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_EQ(labelText(&sheet, "previewEmpty"), "保存同步范围后，读取结果会显示在这里。");
    EXPECT_TRUE(sheet.findChildren<QWidget*>("recordCard").isEmpty());

    // A job disables the editor and "刷新" and shows the progress.
    source_.publish([](ConnectorPublished& p) { p.operation = "正在同步"; });
    EXPECT_FALSE(child(&sheet, "scopeEditor")->isEnabled());
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_TRUE(shown(&sheet, "previewProgress"));
    EXPECT_FALSE(child<QAbstractButton>(&sheet, "reauthorize")->isEnabled());
}

TEST_F(ConnectorViewsTest, TenCalendarsSaveElevenDoNot) {
    source_.publish([&](ConnectorPublished& p) { p.state = connectedState(11); });
    TidewellConnectorDetail sheet(source_);
    sheet.show();
    const auto switches = sheet.findChildren<kit::AmbrelSwitch*>("calendarSwitch");
    ASSERT_EQ(switches.size(), 11);
    auto* save = child<QAbstractButton>(&sheet, "saveScope");
    for (int i = 0; i < 10; ++i) switches[i]->click();
    EXPECT_TRUE(save->isEnabled());
    switches[10]->click();
    EXPECT_FALSE(save->isEnabled());
    save->click();
    EXPECT_TRUE(source_.saves.empty());
    switches[0]->click();
    EXPECT_TRUE(save->isEnabled());
}

TEST_F(ConnectorViewsTest, DisconnectAfterConfirmation) {
    source_.publish([](ConnectorPublished& p) { p.state = connectedState(); });
    TidewellConnectorDetail sheet(source_);
    sheet.show();
    child<QAbstractButton>(&sheet, "disconnectButton")->click();
    settle();
    auto* confirm = sheet.findChild<kit::AmbrelConfirmationDialog*>("disconnectConfirmation");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(sheet.model().draft().showDisconnect);
    EXPECT_EQ(confirm->confirmButton()->text(), "断开并清除本地缓存");
    confirm->confirmButton()->click();
    settle();
    EXPECT_EQ(source_.disconnects, 1);
    EXPECT_FALSE(sheet.model().draft().showDisconnect);
    // The controller's fresh state: the setup with the App ID emptied.
    source_.publish([](ConnectorPublished& p) { p.state = ConnectorState(); });
    EXPECT_TRUE(shown(&sheet, "setup"));
    EXPECT_TRUE(sheet.appIDField()->text().isEmpty());
}

}  // namespace
