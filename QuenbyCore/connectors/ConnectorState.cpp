#include "QuenbyCore/connectors/ConnectorState.h"

#include "QuenbyCore/foundation/HttpClient.h"
#include "QuenbyCore/foundation/UnicodeText.h"

#ifndef QUENBY_TIDEWELL_WEB_DOMAIN
#define QUENBY_TIDEWELL_WEB_DOMAIN "tidewell.example"
#endif

namespace quenby {

std::string_view tidewellWebDomain() { return QUENBY_TIDEWELL_WEB_DOMAIN; }

std::optional<std::string> ConnectorRecord::safeSourceURL() const {
    if (!sourceURL) return std::nullopt;
    // The scheme as written: a link in capitals is not taken.
    if (!sourceURL->starts_with("https:")) return std::nullopt;
    const auto parts = HttpClient::parseUrl(*sourceURL);
    if (!parts || parts->scheme != "https") return std::nullopt;
    if (parts->user || parts->password) return std::nullopt;
    if (parts->host.empty()) return std::nullopt;
    const std::string host = text::asciiLowercased(parts->host);
    const std::string domain(tidewellWebDomain());
    if (host != domain && !host.ends_with("." + domain)) return std::nullopt;
    return *sourceURL;
}

void to_json(Json& j, const ConnectorAccount& v) {
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "name", v.name);
    json::put(j, "tenantID", v.tenantID);
    json::put(j, "appID", v.appID);
}

void from_json(const Json& j, ConnectorAccount& v) {
    v.id = json::require<std::string>(j, "id");
    v.name = json::require<std::string>(j, "name");
    v.tenantID = json::require<std::string>(j, "tenantID");
    v.appID = json::require<std::string>(j, "appID");
}

void to_json(Json& j, const ConnectorCalendar& v) {
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "title", v.title);
    json::put(j, "isPrimary", v.isPrimary);
}

void from_json(const Json& j, ConnectorCalendar& v) {
    v.id = json::require<std::string>(j, "id");
    v.title = json::require<std::string>(j, "title");
    v.isPrimary = json::require<bool>(j, "isPrimary");
}

void to_json(Json& j, const ConnectorSelection& v) {
    j = Json::object();
    json::put(j, "calendarIDs", v.calendarIDs);
    json::put(j, "includeTasks", v.includeTasks);
}

void from_json(const Json& j, ConnectorSelection& v) {
    v.calendarIDs = json::require<std::vector<std::string>>(j, "calendarIDs");
    v.includeTasks = json::require<bool>(j, "includeTasks");
}

void to_json(Json& j, const ConnectorRecord& v) {
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "kind", v.kind);
    json::put(j, "title", v.title);
    json::put(j, "detail", v.detail);
    json::put(j, "sourceName", v.sourceName);
    json::putOptional(j, "containerID", v.containerID);
    json::put(j, "status", v.status);
    json::putOptional(j, "startsAt", v.startsAt);
    json::putOptional(j, "endsAt", v.endsAt);
    json::putOptional(j, "dueAt", v.dueAt);
    json::put(j, "allDay", v.allDay);
    json::putOptional(j, "sourceTimeZone", v.sourceTimeZone);
    json::putOptional(j, "updatedAt", v.updatedAt);
    json::putOptional(j, "parentID", v.parentID);
    json::putOptional(j, "sourceURL", v.sourceURL);
}

void from_json(const Json& j, ConnectorRecord& v) {
    v.id = json::require<std::string>(j, "id");
    v.kind = json::require<ConnectorRecord::Kind>(j, "kind");
    v.title = json::require<std::string>(j, "title");
    v.detail = json::require<std::string>(j, "detail");
    v.sourceName = json::require<std::string>(j, "sourceName");
    v.containerID = json::optional<std::string>(j, "containerID");
    v.status = json::require<std::string>(j, "status");
    v.startsAt = json::optional<StoredDate>(j, "startsAt");
    v.endsAt = json::optional<StoredDate>(j, "endsAt");
    v.dueAt = json::optional<StoredDate>(j, "dueAt");
    v.allDay = json::require<bool>(j, "allDay");
    v.sourceTimeZone = json::optional<std::string>(j, "sourceTimeZone");
    v.updatedAt = json::optional<StoredDate>(j, "updatedAt");
    v.parentID = json::optional<std::string>(j, "parentID");
    v.sourceURL = json::optional<std::string>(j, "sourceURL");
}

void to_json(Json& j, const ConnectorSnapshot& v) {
    j = Json::object();
    json::put(j, "fetchedAt", v.fetchedAt);
    json::put(j, "windowStart", v.windowStart);
    json::put(j, "windowEnd", v.windowEnd);
    json::put(j, "records", v.records);
    json::put(j, "warnings", v.warnings);
}

void from_json(const Json& j, ConnectorSnapshot& v) {
    v.fetchedAt = json::require<StoredDate>(j, "fetchedAt");
    v.windowStart = json::require<StoredDate>(j, "windowStart");
    v.windowEnd = json::require<StoredDate>(j, "windowEnd");
    v.records = json::require<std::vector<ConnectorRecord>>(j, "records");
    v.warnings = json::require<std::vector<std::string>>(j, "warnings");
}

void to_json(Json& j, const ConnectorState& v) {
    j = Json::object();
    json::put(j, "schemaVersion", v.schemaVersion);
    json::put(j, "authorizationRevision", v.authorizationRevision);
    json::putOptional(j, "account", v.account);
    json::put(j, "calendars", v.calendars);
    json::put(j, "selection", v.selection);
    json::putOptional(j, "authorizedAgentID", v.authorizedAgentID);
    json::put(j, "grantedScopes", v.grantedScopes);
    json::putOptional(j, "snapshot", v.snapshot);
    json::putOptional(j, "lastAttemptAt", v.lastAttemptAt);
    json::putOptional(j, "failureMessage", v.failureMessage);
    json::put(j, "needsReauthorization", v.needsReauthorization);
}

void from_json(const Json& j, ConnectorState& v) {
    v.schemaVersion = json::require<int>(j, "schemaVersion");
    v.authorizationRevision = json::require<Uuid>(j, "authorizationRevision");
    v.account = json::optional<ConnectorAccount>(j, "account");
    v.calendars = json::require<std::vector<ConnectorCalendar>>(j, "calendars");
    v.selection = json::require<ConnectorSelection>(j, "selection");
    v.authorizedAgentID = json::optional<std::string>(j, "authorizedAgentID");
    v.grantedScopes = json::require<std::vector<std::string>>(j, "grantedScopes");
    v.snapshot = json::optional<ConnectorSnapshot>(j, "snapshot");
    v.lastAttemptAt = json::optional<StoredDate>(j, "lastAttemptAt");
    v.failureMessage = json::optional<std::string>(j, "failureMessage");
    v.needsReauthorization = json::require<bool>(j, "needsReauthorization");
}

const std::vector<ConnectorProvider>& allConnectorProviders() {
    static const std::vector<ConnectorProvider> all = {ConnectorProvider::tidewell, ConnectorProvider::wecom,
                                                       ConnectorProvider::dingtalk, ConnectorProvider::systemCalendar};
    return all;
}

std::string_view connectorProviderTitle(ConnectorProvider p) {
    switch (p) {
        case ConnectorProvider::tidewell: return "Tidewell";
        case ConnectorProvider::wecom: return "企业微信";
        case ConnectorProvider::dingtalk: return "钉钉";
        case ConnectorProvider::systemCalendar: return "日历与提醒事项";
    }
    return "";
}

std::string_view connectorProviderSummary(ConnectorProvider p) {
    switch (p) {
        case ConnectorProvider::tidewell: return "关联日程与我负责的任务，补充工作安排和承诺。";
        case ConnectorProvider::wecom: return "计划关联企业日程与待办。";
        case ConnectorProvider::dingtalk: return "计划关联日历与待办，需企业开放相应权限。";
        case ConnectorProvider::systemCalendar: return "计划关联电脑上的工作安排与个人提醒。";
    }
    return "";
}

std::string_view connectorProviderSymbol(ConnectorProvider p) {
    switch (p) {
        case ConnectorProvider::tidewell: return "paperplane.fill";
        case ConnectorProvider::wecom: return "bubble.left.and.bubble.right.fill";
        case ConnectorProvider::dingtalk: return "bolt.fill";
        case ConnectorProvider::systemCalendar: return "calendar";
    }
    return "";
}

ConnectorError ConnectorError::message(std::string text) { return ConnectorError(Case::message, text); }

ConnectorError ConnectorError::keychain(std::optional<int32_t> status) {
    return ConnectorError(Case::keychain, "无法访问连接器凭据，请检查钥匙串是否已解锁后重试。", status);
}

ConnectorError ConnectorError::authorization() {
    return ConnectorError(Case::authorization, "Tidewell授权已失效或缺少读取权限，请重新连接。");
}

ConnectorError ConnectorError::staleOperation() {
    return ConnectorError(Case::staleOperation, "连接范围已改变，本次旧结果未保存。");
}

ConnectorError ConnectorError::invalidResponse() {
    return ConnectorError(Case::invalidResponse, "Tidewell返回的数据不完整，未覆盖上次同步内容。");
}

}  // namespace quenby
