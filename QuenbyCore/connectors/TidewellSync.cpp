#include "QuenbyCore/connectors/TidewellSync.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <set>

#include <date/date.h>
#include <date/tz.h>

#include "QuenbyCore/connectors/ConnectorStore.h"
#include "QuenbyCore/connectors/TidewellReplyFields.h"
#include "QuenbyCore/connectors/TidewellConnectorClient.h"
#include "QuenbyCore/foundation/LocalTimeZone.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

using tidewell::member;
using tidewell::stringMember;
using tidewell::throwIfStopped;

namespace {

using Micros = std::chrono::duration<int64_t, std::micro>;

const date::time_zone* knownZone(const std::string& name) {
    if (name.empty()) return nullptr;
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

Timestamp fromSys(date::sys_time<Micros> t) { return Timestamp::fromMicroseconds(t.time_since_epoch().count()); }

// Local midnight of `day`; a midnight the zone skips is the moment after the jump.
Timestamp midnight(const date::time_zone& zone, date::local_days day) {
    return fromSys(zone.to_sys(date::local_time<Micros>(day), date::choose::earliest));
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isDigitText(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<date::year_month_day> calendarDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const std::string_view view(text);
    if (!isDigitText(view.substr(0, 4)) || !isDigitText(view.substr(5, 2)) || !isDigitText(view.substr(8, 2))) {
        return std::nullopt;
    }
    const date::year_month_day day{date::year(std::stoi(text.substr(0, 4))),
                                   date::month(static_cast<unsigned>(std::stoi(text.substr(5, 2)))),
                                   date::day(static_cast<unsigned>(std::stoi(text.substr(8, 2))))};
    if (!day.ok()) return std::nullopt;
    return day;
}

std::optional<std::string> optionalString(const Json& object, const char* name) {
    const std::string* value = stringMember(object, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::string cut(const std::string* value, const char* fallback, size_t limit) {
    return text::characterPrefix(value ? *value : std::string(fallback), limit);
}

// `items` must be an array of objects.
const Json& objectArray(const Json& data, const char* name) {
    const Json& items = member(data, name);
    if (!items.is_array() || !std::all_of(items.begin(), items.end(), [](const Json& item) { return item.is_object(); })) {
        throw ConnectorError::invalidResponse();
    }
    return items;
}

bool hasMore(const Json& data) {
    const Json& more = member(data, "has_more");
    if (!more.is_boolean()) throw ConnectorError::invalidResponse();
    return more.get<bool>();
}

// The next page's token: non-empty and never seen before in this listing.
std::string nextPageToken(const Json& data, std::set<std::string>& seen) {
    const std::string* token = stringMember(data, "page_token");
    if (token == nullptr || token->empty() || !seen.insert(*token).second) throw ConnectorError::invalidResponse();
    return *token;
}

constexpr size_t kPageLimit = 20;
constexpr size_t kSelectedCalendarLimit = 10;
constexpr size_t kInstancesRefused = 999;
constexpr double kCompletedTasksKeptSeconds = 2'592'000.0;

}  // namespace

ConnectorRecord tidewellEventRecord(const Json& item, const ConnectorAccount& account,
                                    const ConnectorCalendar& calendar, const std::string& userTimeZone) {
    const std::string* eventID = stringMember(item, "event_id");
    if (eventID == nullptr || eventID->empty()) throw ConnectorError::invalidResponse();
    const Json& start = member(item, "start_time");
    if (!start.is_object()) throw ConnectorError::invalidResponse();
    const Json& end = member(item, "end_time");
    if (!end.is_object()) throw ConnectorError::invalidResponse();
    const auto startsAt = tidewellEventDate(start, userTimeZone);
    if (!startsAt) throw ConnectorError::invalidResponse();
    const auto endsAt = tidewellEventDate(end, userTimeZone);
    if (!endsAt) throw ConnectorError::invalidResponse();
    const std::string* status = stringMember(item, "status");
    if (status == nullptr) throw ConnectorError::invalidResponse();

    ConnectorRecord record;
    record.id = ConnectorStore::identity({account.id, "event", calendar.id, *eventID});
    record.kind = ConnectorRecord::Kind::event;
    record.title = cut(stringMember(item, "summary"), "未命名日程", 240);
    record.detail = cut(stringMember(item, "description"), "", 1200);
    record.sourceName = "Tidewell · " + calendar.title;
    record.containerID = calendar.id;
    record.status = *status;
    record.startsAt = *startsAt;
    record.endsAt = *endsAt;
    record.allDay = start.contains("date");
    record.sourceTimeZone = optionalString(start, "timezone");
    record.parentID = optionalString(item, "recurring_event_id");
    record.sourceURL = optionalString(item, "app_link");
    return record;
}

std::optional<ConnectorRecord> tidewellTaskRecord(const Json& item, const ConnectorAccount& account,
                                                  Timestamp oldestCompletion) {
    const std::string* guid = stringMember(item, "guid");
    if (guid == nullptr || guid->empty()) throw ConnectorError::invalidResponse();
    const auto completedAt = tidewellTimestamp(member(item, "completed_at"), true);
    if (completedAt && *completedAt < oldestCompletion) return std::nullopt;
    const Json& dueMember = member(item, "due");
    const Json due = dueMember.is_object() ? dueMember : Json::object();

    ConnectorRecord record;
    record.id = ConnectorStore::identity({account.id, "task", *guid});
    record.kind = ConnectorRecord::Kind::task;
    record.title = cut(stringMember(item, "summary"), "未命名任务", 240);
    record.detail = cut(stringMember(item, "description"), "", 1200);
    record.sourceName = "Tidewell · 我负责的";
    record.status = completedAt ? "done" : "todo";
    if (auto dueAt = tidewellTimestamp(member(due, "timestamp"), true)) record.dueAt = *dueAt;
    const Json& allDay = member(due, "is_all_day");
    record.allDay = allDay.is_boolean() && allDay.get<bool>();
    if (auto updatedAt = tidewellTimestamp(member(item, "updated_at"), true)) record.updatedAt = *updatedAt;
    const std::string* parent = stringMember(item, "parent_task_guid");
    if (parent != nullptr && !parent->empty())
        record.parentID = ConnectorStore::identity({account.id, "task", *parent});
    record.sourceURL = optionalString(item, "url");
    return record;
}

std::optional<TidewellSyncWindow> tidewellSyncWindow(Timestamp now, const std::string& timeZone) {
    const date::time_zone* zone = knownZone(timeZone);
    if (zone == nullptr) return std::nullopt;
    try {
        const auto local = zone->to_local(date::sys_time<Micros>(Micros(now.microseconds())));
        const auto today = date::floor<date::days>(local);
        return TidewellSyncWindow{midnight(*zone, today - date::days(1)), midnight(*zone, today + date::days(14))};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Timestamp> tidewellTimestamp(const Json& value, bool milliseconds) {
    double number = 0;
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // strtod would skip leading blanks; the suite's values never have them.
        if (text.empty() || text.front() == '\0' || std::isspace(static_cast<unsigned char>(text.front()))) {
            return std::nullopt;
        }
        char* end = nullptr;
        number = strtod_l(text.c_str(), &end, cLocale());
        // An embedded NUL stops the reader short of the whole text.
        if (end != text.c_str() + text.size()) return std::nullopt;
    } else if (value.is_number()) {
        number = value.get<double>();
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number) || !(number > 0)) return std::nullopt;
    const double seconds = milliseconds ? number / 1000.0 : number;
    if (seconds > static_cast<double>(kLastISO8601UnixSeconds)) return std::nullopt;
    return Timestamp::fromUnixSeconds(seconds);
}

std::optional<Timestamp> tidewellEventDate(const Json& time, const std::string& userTimeZone) {
    if (!time.is_object()) return std::nullopt;
    if (auto at = tidewellTimestamp(member(time, "timestamp"), false)) return at;
    const std::string* text = stringMember(time, "date");
    if (text == nullptr) return std::nullopt;
    const std::string* zoneName = stringMember(time, "timezone");
    const date::time_zone* zone = zoneName ? knownZone(*zoneName) : nullptr;
    if (zone == nullptr) zone = knownZone(userTimeZone);
    const auto day = calendarDate(*text);
    if (zone == nullptr || !day) return std::nullopt;
    try {
        // A day whose midnight the state file could not write back (year 0, or
        // 0001-01-01 east of UTC) is refused like any unreadable date.
        const Timestamp at = midnight(*zone, date::local_days(*day));
        if (!isISO8601Writable(at)) return std::nullopt;
        return at;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string TidewellConnectorClient::userTimeZone() const {
    return configuration_.userTimeZone.empty() ? LocalTimeZone::current() : configuration_.userTimeZone;
}

std::vector<ConnectorCalendar> TidewellConnectorClient::calendars(const std::string& token,
                                                                  std::stop_token stop) const {
    std::vector<Json> entries;
    std::set<std::string> seenTokens;
    std::map<std::string, std::string> query = {{"page_size", "100"}};
    for (size_t pages = 1;; ++pages) {
        const Json data = get({"calendar", "v4", "calendars"}, token, query, stop);
        const Json& list = objectArray(data, "calendar_list");
        const bool more = hasMore(data);
        entries.insert(entries.end(), list.begin(), list.end());
        if (!more) break;
        query["page_token"] = nextPageToken(data, seenTokens);
        if (pages >= kPageLimit) throw ConnectorError::message("日历数量超出首版读取范围，尚未完成同步。");
    }

    std::vector<ConnectorCalendar> calendars;
    std::set<std::string> taken;
    for (const Json& entry : entries) {
        const std::string* type = stringMember(entry, "type");
        if (type == nullptr || (*type != "primary" && *type != "shared")) continue;
        const std::string* role = stringMember(entry, "role");
        if (role == nullptr || (*role != "reader" && *role != "writer" && *role != "owner")) continue;
        const Json& deleted = member(entry, "is_deleted");
        if (deleted.is_boolean() && deleted.get<bool>()) continue;
        const std::string* id = stringMember(entry, "calendar_id");
        if (id == nullptr || id->empty()) throw ConnectorError::invalidResponse();
        if (!taken.insert(*id).second) continue;
        calendars.push_back({*id, cut(stringMember(entry, "summary"), "未命名日历", 160), *type == "primary"});
    }
    return calendars;
}

std::vector<ConnectorRecord> TidewellConnectorClient::tasks(const ConnectorAccount& account, const std::string& token,
                                                            Timestamp now, std::stop_token stop) const {
    throwIfStopped(stop);
    std::vector<ConnectorRecord> records;
    std::set<std::string> seenTokens;
    std::map<std::string, std::string> query = {{"page_size", "100"}, {"type", "my_tasks"}};
    const Timestamp oldestCompletion = now.addingSeconds(-kCompletedTasksKeptSeconds);
    for (size_t pages = 1;; ++pages) {
        const Json data = get({"task", "v2", "tasks"}, token, query, stop);
        const Json& items = objectArray(data, "items");
        const bool more = hasMore(data);
        for (const Json& item : items) {
            if (auto record = tidewellTaskRecord(item, account, oldestCompletion))
                records.push_back(std::move(*record));
        }
        if (!more) return records;
        query["page_token"] = nextPageToken(data, seenTokens);
        if (pages >= kPageLimit) {
            throw ConnectorError::message("任务列表超过 2,000 条，首版尚未完成全部分页，已保留上次内容。");
        }
        throwIfStopped(stop);
    }
}

ConnectorSnapshot TidewellConnectorClient::sync(const ConnectorAccount& account, const ConnectorSelection& selection,
                                                const std::vector<ConnectorCalendar>& calendars,
                                                const std::string& token, Timestamp now, std::stop_token stop) const {
    const std::string zone = userTimeZone();
    const auto window = tidewellSyncWindow(now, zone);
    if (!window) throw ConnectorError::invalidResponse();
    if (selection.calendarIDs.size() > kSelectedCalendarLimit) {
        throw ConnectorError::message("首版最多选择 10 个日历，请减少选择后重试。");
    }

    std::vector<ConnectorRecord> records;
    const std::map<std::string, std::string> query = {
        {"start_time", std::to_string(window->start.wholeUnixSeconds())},
        {"end_time", std::to_string(window->end.wholeUnixSeconds())}};
    for (const std::string& calendarID : selection.calendarIDs) {
        throwIfStopped(stop);
        const auto calendar = std::find_if(calendars.begin(), calendars.end(),
                                           [&](const ConnectorCalendar& c) { return c.id == calendarID; });
        if (calendar == calendars.end()) throw ConnectorError::message("选中的日历已不可访问，请重新选择范围。");
        const Json data =
            get({"calendar", "v4", "calendars", calendarID, "events", "instance_view"}, token, query, stop);
        const Json& items = objectArray(data, "items");
        if (items.size() >= kInstancesRefused) {
            throw ConnectorError::message("选中日历的日程过多，本次范围可能不完整，未覆盖已有内容。");
        }
        for (const Json& item : items) records.push_back(tidewellEventRecord(item, account, *calendar, zone));
    }
    if (selection.includeTasks) {
        auto taskRecords = tasks(account, token, now, stop);
        records.insert(records.end(), std::make_move_iterator(taskRecords.begin()),
                       std::make_move_iterator(taskRecords.end()));
    }

    std::set<std::string> seenIDs;
    std::vector<ConnectorRecord> unique;
    for (auto& record : records) {
        if (seenIDs.insert(record.id).second) unique.push_back(std::move(record));
    }
    ConnectorSnapshot snapshot;
    snapshot.fetchedAt = now;
    snapshot.windowStart = window->start;
    snapshot.windowEnd = window->end;
    snapshot.records = std::move(unique);
    return snapshot;
}

}  // namespace quenby
