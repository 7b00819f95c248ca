#pragma once

// The suite sheet's logic: the draft the user edits (App ID, what to read,
// re-authorisation, the sync scope and the per-agent switch), when it is reset
// from the stored state, and everything the sheet shows, derived from the
// draft and the controller's published values. The App Secret is not held
// here: it lives only in the sheet's password field, and the model says when
// the field must be emptied.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/connectors/ConnectorViewSource.h"
#include "QuenbyApp/connectors/TidewellSyncScopeModel.h"
#include "QuenbyCore/connectors/ConnectorState.h"

namespace quenby::app {

class LocalTimeText;

namespace TidewellDetailText {
inline constexpr const char* kTitle = "Tidewell";
inline constexpr const char* kClose = "关闭";
inline constexpr const char* kStatusSymbol = "exclamationmark.circle";
inline constexpr const char* kSetupTitle = "连接企业应用";
inline constexpr const char* kSetupIntro =
    "首版使用你所在企业的Tidewell自建应用。请由应用管理者提供凭据，浏览器授权后再选择具体日历。";
inline constexpr const char* kAppIDPlaceholder = "App ID";
inline constexpr const char* kAppIDLabel = "Tidewell应用 App ID";
inline constexpr const char* kSecretPlaceholder = "App Secret（仅保存在本机钥匙串）";
inline constexpr const char* kSecretLabel = "Tidewell应用 App Secret";
inline constexpr const char* kReadCalendars = "读取日历与日程（连接后选择日历）";
inline constexpr const char* kReadTasks = "读取我负责的任务";
inline constexpr const char* kRequirements = "企业应用需要的配置";
inline constexpr const char* kRequirementsIntro =
    "在Tidewell开放平台发布企业自建应用，确保当前账号在可用范围内，并添加以下重定向地址和所选权限。";
inline constexpr const char* kCopyRequirements = "复制配置要求";
inline constexpr const char* kOpenConsole = "打开Tidewell开放平台";
inline constexpr const char* kScopeNote = "只申请所选内容的读取权限和保持登录的权限。是否交给 Agent 使用，在连接后单独选择。";
inline constexpr const char* kCancelConnect = "取消连接";
inline constexpr const char* kBackToManagement = "返回管理";
inline constexpr const char* kAuthorize = "前往Tidewell授权";
inline constexpr const char* kRetryCleanup = "重试清理凭据";
inline constexpr const char* kCleanupFailedPhrase = "钥匙串凭据清理失败";
inline constexpr const char* kDefaultAccountName = "Tidewell账号";
inline constexpr const char* kAccountDetail = "企业应用已授权 · 只读";
inline constexpr const char* kReauthorize = "重新授权";
inline constexpr const char* kPauseNote = "暂停Ambrel会暂停自动同步；仍可手动刷新。";
inline constexpr const char* kDisconnect = "断开连接";
inline constexpr const char* kConfirmTitle = "断开Tidewell连接？";
inline constexpr const char* kConfirmMessage = "将停止读取并清除连接器的本地缓存及凭据。Tidewell里的日历和任务不受影响。";
inline constexpr const char* kConfirmAction = "断开并清除本地缓存";
inline constexpr const char* kOfflineScope = "offline_access";
}  // namespace TidewellDetailText

// The developer console of the suite's open platform, on the build's host.
std::string tidewellConsoleURL();
// The scopes the enterprise application must allow, for display and copying.
std::vector<std::string> tidewellRequiredScopes(bool calendars, bool tasks);
// What "复制配置要求" puts on the clipboard: the redirect address, then the scopes, one a line.
std::string tidewellRequirementsText(const std::vector<std::string>& scopes);

struct TidewellDetailDraft {
    std::string appID;
    bool authorizeCalendars = true;
    bool authorizeTasks = true;
    bool configuring = false;
    ConnectorSelection selection;
    bool allowAgent = false;
    bool showDisconnect = false;
};

struct TidewellSetupContent {
    bool fieldsEnabled = true;
    std::vector<std::string> requiredScopes;
    std::string redirectURI;
    std::string requirementsText;
    bool showsProgress = false;  // the progress row with "取消连接" instead of the action row
    std::string operationText;
    bool showsBackToManagement = false;
    bool authorizeEnabled = false;
    bool showsRetryCleanup = false;
};

struct TidewellManagementContent {
    std::string accountName;
    bool reauthorizeEnabled = true;
    ScopeEditorContent editor;
    PreviewContent preview;
};

struct TidewellDetailContent {
    std::string statusTitle;
    std::optional<std::string> statusMessage;
    bool showsSetup = true;
    TidewellSetupContent setup;
    TidewellManagementContent management;  // filled only when the management shows
};

class TidewellConnectorDetailModel {
public:
    const TidewellDetailDraft& draft() const { return draft_; }

    // The sheet appears: the draft from the stored state; remembers the
    // account and the content destination to notice their changes.
    void appear(const ConnectorPublished& published, const ConnectorReceiver& receiver);
    // After every publish while the sheet is shown. A changed account leaves
    // the re-authorisation and resets the draft; a changed destination turns
    // the agent switch off. True when the typed secret must be emptied.
    bool observe(const ConnectorPublished& published, const ConnectorReceiver& receiver);

    void setAppID(std::string appID) { draft_.appID = std::move(appID); }
    void setAuthorizeCalendars(bool on) { draft_.authorizeCalendars = on; }
    void setAuthorizeTasks(bool on) { draft_.authorizeTasks = on; }
    void setCalendar(const std::string& calendarID, bool on) { setCalendarSwitch(draft_.selection, calendarID, on); }
    void setIncludeTasks(bool on) { draft_.selection.includeTasks = on; }
    void setAllowAgent(bool on) { draft_.allowAgent = on; }
    void setShowDisconnect(bool on) { draft_.showDisconnect = on; }
    // "重新授权": the setup with the connected App ID.
    void reauthorize(const ConnectorPublished& published);
    // "返回管理" (the caller empties the secret).
    void backToManagement() { draft_.configuring = false; }
    // The agent a save would authorise now.
    std::optional<std::string> desiredAgent(const ConnectorReceiver& receiver) const {
        return desiredAuthorizedAgent(draft_.allowAgent, receiver.contentDestination);
    }

    TidewellDetailContent content(const ConnectorPublished& published, const ConnectorReceiver& receiver,
                                  bool secretEmpty, const LocalTimeText& time) const;

private:
    void resetDraft(const ConnectorPublished& published, const ConnectorReceiver& receiver);

    TidewellDetailDraft draft_;
    std::optional<std::string> accountID_;
    std::optional<std::string> destination_;
};

}  // namespace quenby::app
