#pragma once

// The suite sheet's two middle sections as data: the sync scope editor
// (calendars, tasks, the per-agent switch and whether the scope changed) and
// the preview of the last snapshot (its summary and the first 60 records in
// time order), with the rules that edit the draft scope.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/common/CloudAccountAccess.h"
#include "QuenbyCore/agents/AgentBindingSettings.h"
#include "QuenbyCore/connectors/ConnectorState.h"

namespace quenby::app {

class LocalTimeText;

namespace TidewellScopeText {
inline constexpr const char* kEditorTitle = "同步范围";
inline constexpr const char* kCalendarHint = "选择日历，读取昨天至未来 14 天的日程；包含重复日程实例。";
inline constexpr const char* kNoCalendars = "没有可读取的Tidewell日历，可刷新或检查权限。";
inline constexpr const char* kPrimarySuffix = " · 主日历";
inline constexpr const char* kNoCalendarAccess = "尚未获得日历读取权限。";
inline constexpr const char* kTasks = "我负责的任务（未完成及近 30 天完成）";
inline constexpr const char* kNoDestination = "先在 Agent 页面选择并授权 Agent，才能开启内容使用。";
inline constexpr const char* kCalendarLimit = "最多选择 10 个日历。";
inline constexpr const char* kSave = "保存范围";
inline constexpr const char* kPreviewTitle = "已同步内容";
inline constexpr const char* kRefresh = "刷新";
inline constexpr const char* kNoSnapshot = "保存同步范围后，读取结果会显示在这里。";
inline constexpr const char* kLastSuccess = "上次成功同步：";
inline constexpr const char* kNoRecords = "已完成所选范围的读取，目前没有日程或任务。";
inline constexpr const char* kMoreThanShown = "，以下展示前 60 条。";
inline constexpr const char* kOpenLinkLabel = "在Tidewell打开";
inline constexpr const char* kLinkSymbol = "arrow.up.right.square";
inline constexpr const char* kEventSymbol = "calendar";
inline constexpr const char* kTaskSymbol = "checklist";
inline constexpr const char* kSourceDone = "来源已完成";
inline constexpr const char* kEventCancelled = "日程已取消";
inline constexpr const char* kAllDay = "全天";
inline constexpr const char* kCloudName = "Ambrel云服务";
inline constexpr const char* kCurrentAgent = "当前 Agent";
}  // namespace TidewellScopeText

inline constexpr size_t kMaxSelectedCalendars = 10;
inline constexpr size_t kPreviewRecordLimit = 60;

// The receiver's name: the cloud service in cloud mode (`cloud` none: local
// mode), else the selected local agent's display name, else "当前 Agent".
std::string connectorAgentName(const std::optional<CloudAccountSnapshot>& cloud, const AgentBindingSettings& agents);

bool hasCalendarAccess(const std::vector<std::string>& grantedScopes);
bool hasTaskAccess(const std::vector<std::string>& grantedScopes);

// A calendar switch flipped: every occurrence of `calendarID` leaves the list,
// the others keeping their order; when turned on it is appended at the end.
void setCalendarSwitch(ConnectorSelection& selection, const std::string& calendarID, bool on);

// The agent a save would authorise: the content destination while the switch is on.
std::optional<std::string> desiredAuthorizedAgent(bool allowAgent, const std::optional<std::string>& destination);

// The draft differs from what is stored: the calendar lists in order, the
// tasks flag, or the agent a save would authorise.
bool scopeChanged(const ConnectorSelection& draft, const std::optional<std::string>& desiredAgent,
                  const ConnectorState& stored);

// The snapshot's records by start, else due date, undated last; ties keep
// their stored order.
std::vector<const ConnectorRecord*> previewOrder(const std::vector<ConnectorRecord>& records);

struct CalendarSwitchRow {
    std::string id;
    std::string label;
    bool on = false;

    friend bool operator==(const CalendarSwitchRow&, const CalendarSwitchRow&) = default;
};

struct ScopeEditorContent {
    bool enabled = true;
    bool calendarAccess = false;
    bool showsNoCalendars = false;
    std::vector<CalendarSwitchRow> calendars;
    bool tasksOn = false;
    bool tasksEnabled = false;
    std::string agentSwitchLabel;
    bool agentSwitchOn = false;
    bool agentSwitchEnabled = false;
    std::string explanation;
    bool saveEnabled = false;
};

// One record card.
struct RecordRow {
    std::string id;
    std::string symbol;
    std::string title;
    std::string detail;  // empty: no line
    std::optional<std::string> link;
    std::vector<std::string> footer;  // source, status notes, date, "全天"

    friend bool operator==(const RecordRow&, const RecordRow&) = default;
};

struct PreviewContent {
    bool showsProgress = false;
    bool refreshEnabled = false;
    std::optional<std::string> emptyText;  // no snapshot, or one without records
    std::optional<std::string> fetchedLine;
    std::optional<std::string> summary;
    std::vector<RecordRow> records;  // at most 60, in display order
};

struct ScopeInput {
    const ConnectorState& state;
    bool operationRunning = false;
    const ConnectorSelection& draft;
    bool allowAgent = false;
    const std::optional<std::string>& destination;
    const std::string& agentName;
};

ScopeEditorContent scopeEditorContent(const ScopeInput& input);
PreviewContent previewContent(const ScopeInput& input, const LocalTimeText& time);
RecordRow recordRow(const ConnectorRecord& record, const LocalTimeText& time);

}  // namespace quenby::app
