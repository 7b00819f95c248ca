// The connectors page's cards, the suite sheet's draft and faces, the sync
// scope editor and the preview, as data over plain published values.

#include <gtest/gtest.h>

#include "QuenbyApp/connectors/ConnectorViewFakes.h"
#include "QuenbyApp/connectors/ConnectorsPagePresentation.h"
#include "QuenbyApp/connectors/TidewellConnectorDetailModel.h"
#include "QuenbyApp/connectors/TidewellSyncScopeModel.h"
#include "QuenbyApp/window/LocalTimeText.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::connector_testing;

namespace {

const LocalTimeText& utc() {
    static const LocalTimeText time("UTC", "");
    return time;
}

ConnectorPublished published(ConnectorState state, std::string status = "已连接") {
    ConnectorPublished p;
    p.state = std::move(state);
    p.isLoaded = true;
    p.statusTitle = std::move(status);
    return p;
}

const ConnectorCardRow& suiteCard(const ConnectorsPageContent& c) { return c.cards.front(); }

TEST(ConnectorsPage, CardsFollowThePublishedState) {
    struct Case {
        const char* name;
        ConnectorPublished input;
        bool banner, count, accent, progress, enabled, reload;
        const char* button;
        const char* caption;
    };
    ConnectorPublished unreadable;
    unreadable.isLoaded = false;
    unreadable.errorMessage = "连接器记录无法读取，已有内容未被覆盖。请检查本地存储后重试。";
    unreadable.statusTitle = "读取失败";
    ConnectorPublished fresh = published(ConnectorState(), "未连接");
    ConnectorState withSnapshot = connectedState();
    withSnapshot.snapshot = snapshot(2);
    // Fetched on another day than today: the caption still shows only the time.
    ConnectorPublished connected = published(withSnapshot);
    ConnectorPublished syncing = published(withSnapshot, "正在同步");
    syncing.operation = "正在同步";
    ConnectorPublished connectedNoSnapshot = published(connectedState(), "请选择同步范围");
    const std::vector<Case> cases = {
        {"unreadable", unreadable, true, false, false, false, false, true, "连接", "企业自建应用"},
        {"no account", fresh, false, false, false, false, true, false, "连接", "企业自建应用"},
        {"connected", connected, false, true, true, false, true, false, "管理连接", "上次同步 08:30"},
        {"syncing", syncing, false, true, true, true, true, false, "管理连接", "上次同步 08:30"},
        {"no snapshot", connectedNoSnapshot, false, true, true, false, true, false, "管理连接", "企业自建应用"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectorsPageContent page = connectorsPageContent(c.input, utc());
        EXPECT_EQ(page.banner.has_value(), c.banner);
        EXPECT_EQ(page.showsConnectedCount, c.count);
        EXPECT_EQ(page.showsReload, c.reload);
        const ConnectorCardRow& card = suiteCard(page);
        EXPECT_EQ(card.status, c.input.statusTitle);
        EXPECT_EQ(card.statusAccent, c.accent);
        EXPECT_EQ(card.showsProgress, c.progress);
        EXPECT_EQ(card.buttonEnabled, c.enabled);
        EXPECT_EQ(card.buttonTitle, c.button);
        EXPECT_EQ(card.caption, c.caption);
        ASSERT_EQ(page.cards.size(), 4u);
        // The planned providers never change.
        for (size_t i = 1; i < page.cards.size(); ++i) EXPECT_EQ(page.cards[i], plannedConnectorCard(page.cards[i].provider));
    }
}

TEST(ConnectorsPage, ProvidersInOrderWithTheirTexts) {
    const ConnectorsPageContent page = connectorsPageContent(published(ConnectorState(), "未连接"), utc());
    std::vector<std::string> ids, titles, statuses, buttons;
    for (const ConnectorCardRow& c : page.cards) {
        ids.push_back(c.identifier);
        titles.push_back(c.accessibilityLabel);
        if (c.provider != ConnectorProvider::tidewell) {
            statuses.push_back(c.status);
            buttons.push_back(c.buttonTitle);
            EXPECT_FALSE(c.caption.has_value());
            EXPECT_TRUE(c.buttonEnabled);
            EXPECT_FALSE(c.buttonAccent);
        }
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"tidewell", "wecom", "dingtalk", "systemCalendar"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Tidewell连接器", "企业微信连接器", "钉钉连接器", "日历与提醒事项连接器"}));
    EXPECT_EQ(statuses, std::vector<std::string>(3, "尚未接入"));
    EXPECT_EQ(buttons, std::vector<std::string>(3, "查看详情"));
    EXPECT_EQ(page.cards[0].contentTexts, (std::vector<std::string>{"日历 · 待办", "只读"}));
    EXPECT_EQ(page.cards[3].contentTexts, (std::vector<std::string>{"日历 · 提醒事项"}));
}

TEST(ConnectorsPage, GridColumnsOfAtLeast285) {
    EXPECT_EQ(connectorGridColumns(200), 1);
    EXPECT_EQ(connectorGridColumns(585), 1);
    EXPECT_EQ(connectorGridColumns(586), 2);
    EXPECT_EQ(connectorGridColumns(886), 2);
    EXPECT_EQ(connectorGridColumns(887), 3);
    EXPECT_EQ(connectorGridColumns(1052), 3);
    EXPECT_EQ(connectorGridColumns(1189), 4);
}

TEST(TidewellDetail, RequiredScopesAndCopiedText) {
    EXPECT_EQ(tidewellRequiredScopes(true, true),
              (std::vector<std::string>{"calendar:calendar:read", "calendar:calendar.event:read", "task:task:read",
                                        "offline_access"}));
    EXPECT_EQ(tidewellRequiredScopes(false, true), (std::vector<std::string>{"task:task:read", "offline_access"}));
    EXPECT_EQ(tidewellRequiredScopes(false, false), (std::vector<std::string>{"offline_access"}));
    EXPECT_EQ(tidewellRequirementsText(tidewellRequiredScopes(false, false)),
              "http://127.0.0.1:52736/connectors/tidewell/callback\noffline_access");
    EXPECT_EQ(tidewellConsoleURL(), "https://open.tidewell.example/app");
}

TEST(TidewellDetail, AuthorizeEnabledOnlyWithAppIDSecretAndContent) {
    struct Case {
        const char* appID;
        bool secretEmpty, calendars, tasks, enabled;
    };
    const Case cases[] = {
        {"", false, true, true, false},           {"   \n", false, true, true, false},
        {"\u3000", false, true, true, false},     {"cli_x", true, true, true, false},
        {"cli_x", false, false, false, false},    {"cli_x", false, false, true, true},
        {"x", false, true, false, true},          {" cli_x ", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appID);
        TidewellConnectorDetailModel model;
        const ConnectorPublished p = published(ConnectorState(), "未连接");
        model.appear(p, {});
        model.setAppID(c.appID);
        model.setAuthorizeCalendars(c.calendars);
        model.setAuthorizeTasks(c.tasks);
        const TidewellDetailContent content = model.content(p, {}, c.secretEmpty, utc());
        ASSERT_TRUE(content.showsSetup);
        EXPECT_EQ(content.setup.authorizeEnabled, c.enabled);
    }
}

TEST(TidewellDetail, FreshSetupDuringAuthorizationAndCleanupRetry) {
    TidewellConnectorDetailModel model;
    ConnectorPublished p = published(ConnectorState(), "未连接");
    model.appear(p, {});
    TidewellDetailContent c = model.content(p, {}, true, utc());
    EXPECT_TRUE(c.showsSetup);
    EXPECT_TRUE(model.draft().authorizeCalendars && model.draft().authorizeTasks);
    EXPECT_EQ(c.setup.requiredScopes.size(), 4u);
    EXPECT_FALSE(c.setup.authorizeEnabled);
    EXPECT_FALSE(c.setup.showsProgress);
    EXPECT_FALSE(c.setup.showsBackToManagement);
    EXPECT_FALSE(c.setup.showsRetryCleanup);

    p.operation = "等待Tidewell授权";
    c = model.content(p, {}, false, utc());
    EXPECT_FALSE(c.setup.fieldsEnabled);
    EXPECT_TRUE(c.setup.showsProgress);
    EXPECT_EQ(c.setup.operationText, "等待Tidewell授权");

    p.operation.reset();
    p.errorMessage = "已停止连接并清除本地内容，但钥匙串凭据清理失败，请解锁后再次清理。";
    c = model.content(p, {}, true, utc());
    EXPECT_TRUE(c.setup.showsRetryCleanup);
    EXPECT_EQ(c.statusMessage, p.errorMessage);
    // The same message with an account connected (re-authorising): no retry.
    ConnectorPublished withAccount = published(connectedState());
    withAccount.errorMessage = p.errorMessage;
    model.appear(withAccount, {});
    model.reauthorize(withAccount);
    c = model.content(withAccount, {}, true, utc());
    ASSERT_TRUE(c.showsSetup);
    EXPECT_FALSE(c.setup.showsRetryCleanup);
    EXPECT_TRUE(c.setup.showsBackToManagement);
    // The stored failure shows when the controller has no message.
    withAccount.errorMessage.reset();
    withAccount.state.failureMessage = "同步失败";
    EXPECT_EQ(model.content(withAccount, {}, true, utc()).statusMessage, "同步失败");
}

TEST(TidewellDetail, AccountChangesResetTheDraftAndAskToClearTheSecret) {
    TidewellConnectorDetailModel model;
    ConnectorPublished p = published(ConnectorState(), "未连接");
    model.appear(p, {});
    model.setAppID("cli_typed");
    EXPECT_FALSE(model.observe(p, {}));
    // Connected: the management, with the connected App ID.
    ConnectorState s = connectedState();
    s.selection = {{"cal-2"}, true};
    p = published(s);
    EXPECT_TRUE(model.observe(p, {}));
    EXPECT_FALSE(model.content(p, {}, true, utc()).showsSetup);
    EXPECT_EQ(model.draft().appID, "cli_a1b2c3");
    EXPECT_EQ(model.draft().selection, s.selection);
    // Re-authorising with the same account keeps the setup on screen.
    model.reauthorize(p);
    model.setIncludeTasks(false);
    EXPECT_FALSE(model.observe(p, {}));
    EXPECT_TRUE(model.content(p, {}, true, utc()).showsSetup);
    EXPECT_FALSE(model.draft().selection.includeTasks);
    // Another account replaces it: back to the management, draft from the store.
    p.state.account = account("acct-2", "");
    EXPECT_TRUE(model.observe(p, {}));
    EXPECT_FALSE(model.draft().configuring);
    EXPECT_TRUE(model.draft().selection.includeTasks);
    EXPECT_EQ(model.content(p, {}, true, utc()).management.accountName, "Tidewell账号");
    // Disconnected: the setup with the App ID emptied.
    p = published(ConnectorState(), "未连接");
    EXPECT_TRUE(model.observe(p, {}));
    EXPECT_EQ(model.draft().appID, "");
    EXPECT_TRUE(model.content(p, {}, true, utc()).showsSetup);
}

TEST(TidewellDetail, DestinationChangeTurnsTheAgentSwitchOff) {
    ConnectorState s = connectedState();
    s.authorizedAgentID = "agent-a";
    const ConnectorPublished p = published(s);
    const ConnectorReceiver a{"agent-a", "Coder"};
    TidewellConnectorDetailModel model;
    model.appear(p, a);
    EXPECT_TRUE(model.draft().allowAgent);
    EXPECT_FALSE(model.content(p, a, true, utc()).management.editor.saveEnabled);
    const ConnectorReceiver b{"agent-b", "Other"};
    model.observe(p, b);
    EXPECT_FALSE(model.draft().allowAgent);
    EXPECT_TRUE(model.content(p, b, true, utc()).management.editor.saveEnabled);
    // Saving then removes the authorisation.
    EXPECT_EQ(model.desiredAgent(b), std::nullopt);
    // No destination at all: the switch is off and disabled.
    TidewellConnectorDetailModel none;
    none.appear(p, {});
    const ScopeEditorContent e = none.content(p, {}, true, utc()).management.editor;
    EXPECT_FALSE(e.agentSwitchOn);
    EXPECT_FALSE(e.agentSwitchEnabled);
    EXPECT_EQ(e.explanation, "先在 Agent 页面选择并授权 Agent，才能开启内容使用。");
}

TEST(SyncScope, AgentName) {
    AgentBindingSettings settings;
    LocalAgentConfiguration coder;
    coder.id = "coder";
    coder.displayName = "Coder CLI";
    settings.agents = {coder};
    CloudAccountSnapshot cloud;
    cloud.mode = ModelExecutionMode::cloud;
    CloudAccountSnapshot local;
    EXPECT_EQ(connectorAgentName(std::nullopt, settings), "当前 Agent");
    settings.selectedAgentID = "coder";
    EXPECT_EQ(connectorAgentName(std::nullopt, settings), "Coder CLI");
    EXPECT_EQ(connectorAgentName(local, settings), "Coder CLI");
    EXPECT_EQ(connectorAgentName(cloud, settings), "Ambrel云服务");
    settings.selectedAgentID = "gone";
    EXPECT_EQ(connectorAgentName(local, settings), "当前 Agent");
}

TEST(SyncScope, CalendarSwitchOrderAndScopeChanged) {
    ConnectorState stored = connectedState();
    stored.selection = {{"cal-1", "cal-2"}, false};
    ConnectorSelection draft = stored.selection;
    EXPECT_FALSE(scopeChanged(draft, std::nullopt, stored));
    setCalendarSwitch(draft, "cal-2", false);
    setCalendarSwitch(draft, "cal-2", true);
    EXPECT_EQ(draft.calendarIDs, (std::vector<std::string>{"cal-1", "cal-2"}));
    EXPECT_FALSE(scopeChanged(draft, std::nullopt, stored));
    setCalendarSwitch(draft, "cal-1", false);
    setCalendarSwitch(draft, "cal-1", true);
    EXPECT_EQ(draft.calendarIDs, (std::vector<std::string>{"cal-2", "cal-1"}));
    EXPECT_TRUE(scopeChanged(draft, std::nullopt, stored));
    // Repeats are all removed.
    ConnectorSelection twice{{"cal-3", "cal-1", "cal-3"}, false};
    setCalendarSwitch(twice, "cal-3", false);
    EXPECT_EQ(twice.calendarIDs, (std::vector<std::string>{"cal-1"}));
    EXPECT_TRUE(scopeChanged(stored.selection, std::optional<std::string>("a"), stored));
    stored.authorizedAgentID = "a";
    EXPECT_FALSE(scopeChanged(stored.selection, std::optional<std::string>("a"), stored));
}

TEST(SyncScope, TenCalendarsSaveElevenDoNot) {
    const ConnectorState stored = connectedState(11);
    ConnectorSelection draft;
    for (int i = 1; i <= 10; ++i) setCalendarSwitch(draft, "cal-" + std::to_string(i), true);
    const std::optional<std::string> none;
    const std::string name = "当前 Agent";
    EXPECT_TRUE(scopeEditorContent({stored, false, draft, false, none, name}).saveEnabled);
    setCalendarSwitch(draft, "cal-11", true);
    const ScopeEditorContent eleven = scopeEditorContent({stored, false, draft, false, none, name});
    EXPECT_FALSE(eleven.saveEnabled);
    EXPECT_EQ(eleven.calendars.size(), 11u);
    EXPECT_EQ(eleven.calendars[0].label, "我的日历 · 主日历");
    EXPECT_TRUE(eleven.calendars[10].on);
    // Nothing changed: disabled too.
    EXPECT_FALSE(scopeEditorContent({stored, false, stored.selection, false, none, name}).saveEnabled);
}

TEST(SyncScope, AccessDecidesWhatTheEditorOffers) {
    ConnectorState s = connectedState(0);
    const std::optional<std::string> dest = "agent-a";
    const std::string name = "Coder";
    ScopeEditorContent e = scopeEditorContent({s, false, s.selection, false, dest, name});
    EXPECT_TRUE(e.calendarAccess);
    EXPECT_TRUE(e.showsNoCalendars);
    EXPECT_TRUE(e.tasksEnabled);
    EXPECT_EQ(e.agentSwitchLabel, "允许 Coder 使用所选内容辅助理解工作");
    EXPECT_EQ(e.explanation, "开启后，选中的新鲜内容会随下一次工作整理交给 Coder。用于辅助已有工作，不会直接改写完成状态。");
    s.grantedScopes = {"task:task:read", "calendar:calendar:read"};
    s.calendars = calendars(2);
    e = scopeEditorContent({s, true, s.selection, false, dest, name});
    EXPECT_FALSE(e.calendarAccess);
    EXPECT_TRUE(e.calendars.empty());
    EXPECT_TRUE(e.tasksEnabled);
    EXPECT_FALSE(e.enabled);
    s.grantedScopes = TidewellConnectorClient::calendarScopes();
    EXPECT_FALSE(scopeEditorContent({s, false, s.selection, false, dest, name}).tasksEnabled);
}

TEST(SyncScope, PreviewCountsSortsAndLimits) {
    ConnectorState s = connectedState();
    const std::optional<std::string> none;
    const std::string name = "当前 Agent";
    PreviewContent p = previewContent({s, false, s.selection, false, none, name}, utc());
    EXPECT_EQ(p.emptyText, "保存同步范围后，读取结果会显示在这里。");
    EXPECT_TRUE(p.refreshEnabled);
    s.snapshot = snapshot(0);
    p = previewContent({s, false, s.selection, false, none, name}, utc());
    EXPECT_EQ(p.emptyText, "已完成所选范围的读取，目前没有日程或任务。");
    EXPECT_EQ(p.fetchedLine, "上次成功同步：2024年5月1日 08:30");
    for (size_t count : {60u, 61u}) {
        s.snapshot = snapshot(count);
        // Stored newest first: shown oldest first.
        std::reverse(s.snapshot->records.begin(), s.snapshot->records.end());
        p = previewContent({s, false, s.selection, false, none, name}, utc());
        EXPECT_EQ(p.records.size(), 60u);
        EXPECT_EQ(p.records.front().id, "evt-1");
        EXPECT_EQ(p.summary, count == 61 ? "共 61 条，以下展示前 60 条。" : "共 60 条");
    }
    // Unsaved edits or a running job disable "刷新".
    ConnectorSelection edited{{"cal-1"}, false};
    EXPECT_FALSE(previewContent({s, false, edited, false, none, name}, utc()).refreshEnabled);
    p = previewContent({s, true, s.selection, false, none, name}, utc());
    EXPECT_FALSE(p.refreshEnabled);
    EXPECT_TRUE(p.showsProgress);
}

TEST(SyncScope, DisplayOrderIsStableWithUndatedLast) {
    std::vector<ConnectorRecord> records = {
        task("undated-1", "无日期 1", std::nullopt), event("late", "晚", kFetchedAt + 7200),
        task("due", "截止", kFetchedAt + 3600),       event("early", "早", kFetchedAt),
        task("undated-2", "无日期 2", std::nullopt), event("late-2", "晚 2", kFetchedAt + 7200),
    };
    std::vector<std::string> ids;
    for (const ConnectorRecord* r : previewOrder(records)) ids.push_back(r->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"early", "due", "late", "late-2", "undated-1", "undated-2"}));
}

TEST(SyncScope, RecordRows) {
    ConnectorRecord allDay = event("a", "团建", kFetchedAt - 30600);  // midnight UTC
    allDay.allDay = true;
    allDay.detail = "全员";
    RecordRow row = recordRow(allDay, utc());
    EXPECT_EQ(row.symbol, "calendar");
    EXPECT_EQ(row.footer, (std::vector<std::string>{"我的日历", "2024年5月1日", "全天"}));
    ConnectorRecord done = task("t", "写周报", kFetchedAt);
    done.status = "done";
    row = recordRow(done, utc());
    EXPECT_EQ(row.symbol, "checklist");
    EXPECT_EQ(row.footer, (std::vector<std::string>{"我负责的任务", "来源已完成", "2024年5月1日 08:30"}));
    ConnectorRecord cancelled = event("c", "评审", std::nullopt);
    cancelled.status = "cancelled";
    cancelled.sourceURL = "https://evil.example/x";
    row = recordRow(cancelled, utc());
    EXPECT_EQ(row.footer, (std::vector<std::string>{"我的日历", "日程已取消"}));
    EXPECT_FALSE(row.link.has_value());
    cancelled.sourceURL = "https://app." + std::string(tidewellWebDomain()) + "/calendar/c";
    EXPECT_EQ(recordRow(cancelled, utc()).link, cancelled.sourceURL);
    EXPECT_EQ(recordRow(cancelled, utc()).detail, "");
}

}  // namespace
