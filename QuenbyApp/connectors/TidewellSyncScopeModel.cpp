#include "QuenbyApp/connectors/TidewellSyncScopeModel.h"

#include <algorithm>

#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyCore/connectors/TidewellConnectorClient.h"

namespace quenby::app {

namespace T = TidewellScopeText;

namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::optional<Timestamp> recordDate(const ConnectorRecord& r) {
    if (r.startsAt) return Timestamp(*r.startsAt);
    if (r.dueAt) return Timestamp(*r.dueAt);
    return std::nullopt;
}

}  // namespace

std::string connectorAgentName(const std::optional<CloudAccountSnapshot>& cloud, const AgentBindingSettings& agents) {
    if (cloud && cloud->mode == ModelExecutionMode::cloud) return T::kCloudName;
    if (const auto agent = agents.selectedAgent()) return agent->displayName;
    return T::kCurrentAgent;
}

bool hasCalendarAccess(const std::vector<std::string>& grantedScopes) {
    const auto& needed = TidewellConnectorClient::calendarScopes();
    return std::all_of(needed.begin(), needed.end(), [&](const std::string& s) { return contains(grantedScopes, s); });
}

bool hasTaskAccess(const std::vector<std::string>& grantedScopes) {
    return contains(grantedScopes, TidewellConnectorClient::taskScope);
}

void setCalendarSwitch(ConnectorSelection& selection, const std::string& calendarID, bool on) {
    std::erase(selection.calendarIDs, calendarID);
    if (on) selection.calendarIDs.push_back(calendarID);
}

std::optional<std::string> desiredAuthorizedAgent(bool allowAgent, const std::optional<std::string>& destination) {
    return allowAgent ? destination : std::nullopt;
}

bool scopeChanged(const ConnectorSelection& draft, const std::optional<std::string>& desiredAgent,
                  const ConnectorState& stored) {
    return draft != stored.selection || desiredAgent != stored.authorizedAgentID;
}

std::vector<const ConnectorRecord*> previewOrder(const std::vector<ConnectorRecord>& records) {
    std::vector<const ConnectorRecord*> out;
    out.reserve(records.size());
    for (const ConnectorRecord& r : records) out.push_back(&r);
    std::stable_sort(out.begin(), out.end(), [](const ConnectorRecord* a, const ConnectorRecord* b) {
        const auto ka = recordDate(*a);
        const auto kb = recordDate(*b);
        if (!kb) return ka.has_value();  // undated records go last
        if (!ka) return false;
        return *ka < *kb;
    });
    return out;
}

ScopeEditorContent scopeEditorContent(const ScopeInput& in) {
    ScopeEditorContent c;
    c.enabled = !in.operationRunning;
    c.calendarAccess = hasCalendarAccess(in.state.grantedScopes);
    if (c.calendarAccess) {
        c.showsNoCalendars = in.state.calendars.empty();
        for (const ConnectorCalendar& cal : in.state.calendars) {
            c.calendars.push_back({cal.id, cal.title + (cal.isPrimary ? T::kPrimarySuffix : ""),
                                   contains(in.draft.calendarIDs, cal.id)});
        }
    }
    c.tasksOn = in.draft.includeTasks;
    c.tasksEnabled = hasTaskAccess(in.state.grantedScopes);
    c.agentSwitchLabel = "允许 " + in.agentName + " 使用所选内容辅助理解工作";
    c.agentSwitchEnabled = in.destination.has_value();
    c.agentSwitchOn = in.allowAgent;
    c.explanation = in.destination
                        ? "开启后，选中的新鲜内容会随下一次工作整理交给 " + in.agentName +
                              "。用于辅助已有工作，不会直接改写完成状态。"
                        : std::string(T::kNoDestination);
    const bool changed =
        scopeChanged(in.draft, desiredAuthorizedAgent(in.allowAgent, in.destination), in.state);
    c.saveEnabled = changed && in.draft.calendarIDs.size() <= kMaxSelectedCalendars;
    return c;
}

RecordRow recordRow(const ConnectorRecord& r, const LocalTimeText& time) {
    RecordRow row;
    row.id = r.id;
    row.symbol = r.kind == ConnectorRecordKind::task ? T::kTaskSymbol : T::kEventSymbol;
    row.title = r.title;
    row.detail = r.detail;
    row.link = r.safeSourceURL();
    row.footer.push_back(r.sourceName);
    if (r.status == "done") row.footer.emplace_back(T::kSourceDone);
    if (r.status == "cancelled") row.footer.emplace_back(T::kEventCancelled);
    if (const auto date = recordDate(r)) {
        row.footer.push_back(r.allDay ? time.abbreviatedDate(*date) : time.dateAndShortTime(*date));
        if (r.allDay) row.footer.emplace_back(T::kAllDay);
    }
    return row;
}

PreviewContent previewContent(const ScopeInput& in, const LocalTimeText& time) {
    PreviewContent c;
    c.showsProgress = in.operationRunning;
    const bool changed =
        scopeChanged(in.draft, desiredAuthorizedAgent(in.allowAgent, in.destination), in.state);
    c.refreshEnabled = !in.operationRunning && !changed;
    const auto& snapshot = in.state.snapshot;
    if (!snapshot) {
        c.emptyText = T::kNoSnapshot;
        return c;
    }
    c.fetchedLine = T::kLastSuccess + time.dateAndShortTime(snapshot->fetchedAt);
    if (snapshot->records.empty()) {
        c.emptyText = T::kNoRecords;
        return c;
    }
    const size_t count = snapshot->records.size();
    c.summary = "共 " + std::to_string(count) + " 条" + (count > kPreviewRecordLimit ? T::kMoreThanShown : "");
    const auto ordered = previewOrder(snapshot->records);
    for (size_t i = 0; i < ordered.size() && i < kPreviewRecordLimit; ++i) c.records.push_back(recordRow(*ordered[i], time));
    return c;
}

}  // namespace quenby::app
