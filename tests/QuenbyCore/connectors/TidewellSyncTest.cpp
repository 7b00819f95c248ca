#include <gtest/gtest.h>

#include <cstdlib>
#include <stop_token>

#include "QuenbyCore/connectors/ConnectorStore.h"
#include "QuenbyCore/connectors/TidewellConnectorClient.h"
#include "QuenbyCore/connectors/TidewellSync.h"
#include "QuenbyCore/foundation/LocalTimeZone.h"
#include "TidewellTestOutcome.h"
#include "support/FakeTidewellSuite.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

using testing::FakeTidewellSuite;
using Json = nlohmann::json;

Timestamp at(const char* iso) { return *parseISO8601(iso); }

using tidewell_test::listPage;
using tidewell_test::outcome;

Json calendarEntry(const std::string& id, const char* type = "primary", const char* role = "owner") {
    return {{"calendar_id", id}, {"summary", "日历 " + id}, {"type", type}, {"role", role}};
}

Json event(const std::string& id, int64_t start = 1'780'000'000) {
    return {{"event_id", id},
            {"summary", "会议 " + id},
            {"status", "confirmed"},
            {"start_time", {{"timestamp", std::to_string(start)}, {"timezone", "Asia/Shanghai"}}},
            {"end_time", {{"timestamp", std::to_string(start + 3600)}}}};
}

class TidewellSyncTest : public ::testing::Test {
protected:
    TidewellSyncTest() { suite.issueAccessToken(token); }

    TidewellConnectorClient makeClient(const std::string& userZone) {
        TidewellClientConfiguration c;
        c.accountsHost = suite.host();
        c.openPlatformHost = suite.host();
        c.caBundlePath = FakeTidewellSuite::authorityFile();
        c.userTimeZone = userZone;
        return TidewellConnectorClient(c);
    }

    ConnectorSnapshot sync(const ConnectorSelection& selection, const std::vector<ConnectorCalendar>& calendars,
                           Timestamp now = at("2026-05-29T04:00:00Z")) {
        return client.sync(account, selection, calendars, token, now);
    }

    // The request lines' paths with their queries, as sent.
    std::vector<std::string> sentTargets() {
        std::vector<std::string> targets;
        for (const auto& request : suite.server().requests()) targets.push_back(request.target);
        return targets;
    }

    static std::vector<ConnectorCalendar> listed(const std::vector<std::string>& ids) {
        std::vector<ConnectorCalendar> out;
        for (const auto& id : ids) out.push_back({id, "日历 " + id, false});
        return out;
    }

    FakeTidewellSuite suite;
    const std::string token = "access-for-reading";
    const ConnectorAccount account{"acct-digest", "王小明", "tenant", "cli_app"};
    TidewellConnectorClient client = makeClient("Asia/Shanghai");
};

TEST(TidewellSyncWindowTest, TheWindowRunsByCalendarDaysInTheUsersZone) {
    struct Case {
        const char* zone;
        const char* now;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        // 00:30 on the day after the spring change: yesterday had 23 hours.
        {"Europe/Berlin", "2026-03-29T22:30:00Z", "2026-03-28T23:00:00Z", "2026-04-12T22:00:00Z"},
        // The autumn change lies inside the window.
        {"Europe/Berlin", "2026-10-20T10:00:00Z", "2026-10-18T22:00:00Z", "2026-11-02T23:00:00Z"},
        {"Asia/Shanghai", "2026-03-01T15:59:59Z", "2026-02-27T16:00:00Z", "2026-03-14T16:00:00Z"},
        {"Asia/Shanghai", "2026-03-01T16:00:00Z", "2026-02-28T16:00:00Z", "2026-03-15T16:00:00Z"},
    };
    for (const auto& c : cases) {
        const auto window = tidewellSyncWindow(at(c.now), c.zone);
        ASSERT_TRUE(window.has_value()) << c.zone;
        EXPECT_EQ(formatISO8601(window->start), c.start) << c.zone << " " << c.now;
        EXPECT_EQ(formatISO8601(window->end), c.end) << c.zone << " " << c.now;
    }
    EXPECT_FALSE(tidewellSyncWindow(at("2026-03-01T00:00:00Z"), "Mars/Olympus_Mons").has_value());
}

TEST(TidewellSyncWindowTest, WithoutAZoneOfItsOwnTheClientFollowsTheSystemZone) {
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    const std::string followed = LocalTimeZone::current();
    setenv("TZ", "Europe/Berlin", 1);
    ASSERT_TRUE(LocalTimeZone::follow(LocalTimeZone::systemIdentifier()));

    FakeTidewellSuite suite;
    TidewellClientConfiguration c;
    c.accountsHost = c.openPlatformHost = suite.host();
    c.caBundlePath = FakeTidewellSuite::authorityFile();
    const TidewellConnectorClient client(c);
    const ConnectorSnapshot snapshot =
        client.sync({"a", "n", "t", "app"}, ConnectorSelection{}, {}, "token", at("2026-03-29T22:30:00Z"));

    if (previous) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    LocalTimeZone::follow(followed);

    EXPECT_EQ(formatISO8601(snapshot.windowStart), "2026-03-28T23:00:00Z");
    EXPECT_EQ(formatISO8601(snapshot.windowEnd), "2026-04-12T22:00:00Z");
    EXPECT_EQ(formatISO8601(snapshot.fetchedAt), "2026-03-29T22:30:00Z");
    EXPECT_TRUE(snapshot.records.empty());
    EXPECT_TRUE(snapshot.warnings.empty());
    EXPECT_TRUE(suite.server().requests().empty());
}

TEST(TidewellTimestampTest, TextAndNumbersAreReadStrictly) {
    struct Case {
        Json value;
        bool milliseconds;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"1700000000", false, "2023-11-14T22:13:20Z"},
        {1700000000, false, "2023-11-14T22:13:20Z"},
        {"1700000000000", true, "2023-11-14T22:13:20Z"},
        {1700000000000.0, true, "2023-11-14T22:13:20Z"},
        {"1.7e9", false, "2023-11-14T22:13:20Z"},
        {" 1700000000", false, std::nullopt},
        {"\t1700000000", false, std::nullopt},
        {"\n1700000000", false, std::nullopt},
        {std::string("\0" "1700000000", 11), false, std::nullopt},
        {std::string("17\0" "00000000", 11), false, std::nullopt},
        {"1700000000 ", false, std::nullopt},
        {"1700000000,5", false, std::nullopt},
        {"", false, std::nullopt},
        {"0", false, std::nullopt},
        {0, false, std::nullopt},
        {-5, false, std::nullopt},
        {"inf", false, std::nullopt},
        {"nan", false, std::nullopt},
        {1e300, false, std::nullopt},
        {true, false, std::nullopt},
        {nullptr, false, std::nullopt},
        {Json::object(), false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = tidewellTimestamp(c.value, c.milliseconds);
        EXPECT_EQ(got ? std::optional(formatISO8601(*got)) : std::nullopt, c.expected) << c.value.dump();
    }
    EXPECT_EQ(tidewellTimestamp(Json("1700000000.25"), false), Timestamp::fromMicroseconds(1'700'000'000'250'000));
}

TEST(TidewellTimestampTest, AllDayDatesAreMidnightInTheEventsZoneElseTheUsers) {
    struct Case {
        Json time;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{{"date", "2026-03-01"}, {"timezone", "Asia/Shanghai"}}, "2026-02-28T16:00:00Z"},
        {{{"date", "2026-03-01"}, {"timezone", "PRC"}}, "2026-02-28T16:00:00Z"},
        {{{"date", "2026-03-01"}, {"timezone", "Mars/Olympus_Mons"}}, "2026-02-28T23:00:00Z"},
        {{{"date", "2026-03-01"}, {"timezone", 8}}, "2026-02-28T23:00:00Z"},
        {{{"date", "2026-03-01"}}, "2026-02-28T23:00:00Z"},
        {{{"date", "2026-03-01"}, {"timestamp", "1700000000"}}, "2023-11-14T22:13:20Z"},
        {{{"date", "2026-03-01"}, {"timestamp", "0"}}, "2026-02-28T23:00:00Z"},
        // Midnights the state file can and cannot write back.
        {{{"date", "0001-01-02"}, {"timezone", "Asia/Shanghai"}}, "0001-01-01T15:54:17Z"},
        {{{"date", "0001-01-01"}, {"timezone", "Asia/Shanghai"}}, std::nullopt},
        {{{"date", "0000-01-01"}, {"timezone", "Asia/Shanghai"}}, std::nullopt},
        {{{"date", "9999-12-31"}, {"timezone", "Asia/Shanghai"}}, "9999-12-30T16:00:00Z"},
        {{{"date", "9999-12-31"}, {"timezone", "America/New_York"}}, "9999-12-31T05:00:00Z"},
        {{{"date", "0001-01-01"}, {"timezone", "America/New_York"}}, "0001-01-01T04:56:02Z"},
        {{{"date", "2026-3-1"}}, std::nullopt},
        {{{"date", "2026-02-30"}}, std::nullopt},
        {{{"date", "2026-03-01T00:00"}}, std::nullopt},
        {{{"date", 20260301}}, std::nullopt},
        {Json::object(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = tidewellEventDate(c.time, "Europe/Berlin");
        EXPECT_EQ(got ? std::optional(formatISO8601(*got)) : std::nullopt, c.expected) << c.time.dump();
    }
}

TEST_F(TidewellSyncTest, TheCalendarListKeepsReadableCalendarsOnceInTheSuitesOrder) {
    Json untitled = calendarEntry("untitled", "shared", "writer");
    untitled.erase("summary");
    Json deleted = calendarEntry("deleted");
    deleted["is_deleted"] = true;
    Json notDeleted = calendarEntry("kept-deleted-false");
    notDeleted["is_deleted"] = false;
    Json longTitle = calendarEntry("long");
    longTitle["summary"] = std::string(200, 'T');
    Json duplicate = calendarEntry("shared-reader", "primary", "owner");
    duplicate["summary"] = "second copy";
    Json noType = calendarEntry("no-type");
    noType.erase("type");
    suite.setCalendars({calendarEntry("primary-owner"), calendarEntry("shared-reader", "shared", "reader"),
                        calendarEntry("free-busy", "shared", "free_busy_reader"), deleted, untitled,
                        calendarEntry("resource", "resource", "owner"), noType, duplicate, notDeleted, longTitle},
                       3);

    const auto calendars = client.calendars(token);

    const std::vector<ConnectorCalendar> expected = {
        {"primary-owner", "日历 primary-owner", true},
        {"shared-reader", "日历 shared-reader", false},
        {"untitled", "未命名日历", false},
        {"kept-deleted-false", "日历 kept-deleted-false", true},
        {"long", std::string(160, 'T'), true},
    };
    EXPECT_EQ(calendars, expected);
    EXPECT_EQ(sentTargets(), (std::vector<std::string>{
                           "/open-apis/calendar/v4/calendars?page_size=100",
                           "/open-apis/calendar/v4/calendars?page_size=100&page_token=cal-2",
                           "/open-apis/calendar/v4/calendars?page_size=100&page_token=cal-3",
                           "/open-apis/calendar/v4/calendars?page_size=100&page_token=cal-4",
                       }));
}

TEST_F(TidewellSyncTest, CalendarPagesMustBeWellFormedAndEnd) {
    const auto page = [](Json list, Json more, Json pageToken = nullptr) {
        return listPage("calendar_list", std::move(list), std::move(more), std::move(pageToken));
    };
    Json missingID = calendarEntry("x");
    missingID.erase("calendar_id");
    const Json one = Json::array({calendarEntry("a")});
    std::vector<Json> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back(page(one, true, "p" + std::to_string(i)));
    std::vector<Json> nineteenThenEnd(twenty.begin(), twenty.begin() + 19);
    nineteenThenEnd.push_back(page(one, false));
    struct Case {
        const char* name;
        std::vector<Json> pages;
        std::string expected;
    };
    const Case cases[] = {
        {"no list", {Json{{"has_more", false}}}, "invalidResponse"},
        {"list of strings", {page(Json::array({"a"}), false)}, "invalidResponse"},
        {"more as text", {page(one, "false")}, "invalidResponse"},
        {"more without token", {page(one, true)}, "invalidResponse"},
        {"empty token", {page(one, true, "")}, "invalidResponse"},
        {"repeated token", {page(one, true, "p"), page(one, true, "p"), page(one, false)}, "invalidResponse"},
        {"readable calendar without id", {page(Json::array({missingID}), false)}, "invalidResponse"},
        {"skipped calendar without id is fine",
         {page(Json::array({Json{{"type", "resource"}, {"role", "owner"}}}), false)}, "none"},
        {"twenty pages that end", nineteenThenEnd, "none"},
        {"twenty pages with more", twenty, "message:日历数量超出首版读取范围，尚未完成同步。"},
    };
    for (const auto& c : cases) {
        suite.setCalendarPages(c.pages);
        EXPECT_EQ(outcome([&] { client.calendars(token); }), c.expected) << c.name;
    }
}

TEST_F(TidewellSyncTest, EventsBecomeRecordsOfTheirCalendarInSelectionOrder) {
    Json rich = event("ev-1");
    rich["description"] = std::string(1300, 'd');
    rich["summary"] = std::string(250, 's');
    rich["recurring_event_id"] = "series-9";
    rich["app_link"] = "https://applink.tidewell.example/client/calendar/event?id=1";
    Json allDay = {{"event_id", "ev-2"},
                   {"status", "tentative"},
                   {"start_time", {{"date", "2026-03-01"}, {"timezone", "Asia/Shanghai"}}},
                   {"end_time", {{"date", "2026-03-02"}, {"timezone", "Asia/Shanghai"}}}};
    suite.setInstances("cal-a", {{"items", Json::array({rich, allDay})}});
    suite.setInstances("cal-b", {{"items", Json::array({event("ev-1")})}});

    const auto snapshot = sync({{"cal-b", "cal-a"}, false}, listed({"cal-a", "cal-b"}));

    ASSERT_EQ(snapshot.records.size(), 3u);
    const ConnectorRecord& fromB = snapshot.records[0];
    const ConnectorRecord& first = snapshot.records[1];
    const ConnectorRecord& second = snapshot.records[2];
    EXPECT_EQ(fromB.id, ConnectorStore::identity({"acct-digest", "event", "cal-b", "ev-1"}));
    EXPECT_EQ(first.id, ConnectorStore::identity({"acct-digest", "event", "cal-a", "ev-1"}));
    EXPECT_EQ(fromB.sourceName, "Tidewell · 日历 cal-b");

    EXPECT_EQ(first.kind, ConnectorRecord::Kind::event);
    EXPECT_EQ(first.title, std::string(240, 's'));
    EXPECT_EQ(first.detail, std::string(1200, 'd'));
    EXPECT_EQ(first.containerID, "cal-a");
    EXPECT_EQ(first.status, "confirmed");
    EXPECT_EQ(first.startsAt, Timestamp::fromWholeUnixSeconds(1'780'000'000));
    EXPECT_EQ(first.endsAt, Timestamp::fromWholeUnixSeconds(1'780'003'600));
    EXPECT_FALSE(first.dueAt.has_value());
    EXPECT_FALSE(first.allDay);
    EXPECT_EQ(first.sourceTimeZone, "Asia/Shanghai");
    EXPECT_FALSE(first.updatedAt.has_value());
    EXPECT_EQ(first.parentID, "series-9");
    EXPECT_EQ(first.sourceURL, "https://applink.tidewell.example/client/calendar/event?id=1");

    EXPECT_EQ(second.title, "未命名日程");
    EXPECT_EQ(second.detail, "");
    EXPECT_TRUE(second.allDay);
    EXPECT_EQ(formatISO8601(*second.startsAt), "2026-02-28T16:00:00Z");
    EXPECT_EQ(formatISO8601(*second.endsAt), "2026-03-01T16:00:00Z");
    EXPECT_FALSE(second.parentID.has_value());
    EXPECT_FALSE(second.sourceURL.has_value());

    EXPECT_EQ(formatISO8601(snapshot.fetchedAt), "2026-05-29T04:00:00Z");
    EXPECT_EQ(formatISO8601(snapshot.windowStart), "2026-05-27T16:00:00Z");
    EXPECT_EQ(formatISO8601(snapshot.windowEnd), "2026-06-11T16:00:00Z");
    EXPECT_TRUE(snapshot.warnings.empty());
}

TEST_F(TidewellSyncTest, AnAllDayEventInAnUnknownZoneStartsAtTheUsersMidnight) {
    const TidewellConnectorClient berlin = makeClient("Europe/Berlin");
    suite.setInstances("c", {{"items", Json::array({Json{
                                           {"event_id", "e"},
                                           {"status", "confirmed"},
                                           {"start_time", {{"date", "2026-03-01"}, {"timezone", "Nowhere/Town"}}},
                                           {"end_time", {{"date", "2026-03-02"}}},
                                       }})}});
    const auto snapshot = berlin.sync(account, {{"c"}, false}, listed({"c"}), token, at("2026-03-01T10:00:00Z"));
    ASSERT_EQ(snapshot.records.size(), 1u);
    EXPECT_TRUE(snapshot.records[0].allDay);
    EXPECT_EQ(formatISO8601(*snapshot.records[0].startsAt), "2026-02-28T23:00:00Z");
    EXPECT_EQ(snapshot.records[0].sourceTimeZone, "Nowhere/Town");
}

TEST_F(TidewellSyncTest, TheInstanceRequestEncodesTheCalendarAsOneSegmentAndSortsItsQuery) {
    const std::string id = "team/plan@group.calendar.tidewell.example";
    suite.setInstances(id, {{"items", Json::array()}});
    sync({{id}, false}, listed({id}));
    const auto requests = suite.server().requests();
    ASSERT_EQ(requests.size(), 1u);
    // 2026-05-29 12:00 in Shanghai: the window is 28 May to 12 June, midnights there.
    EXPECT_EQ(requests[0].target,
              "/open-apis/calendar/v4/calendars/team%2Fplan%40group.calendar.tidewell.example/events/instance_view"
              "?end_time=1781193600&start_time=1779897600");
    const std::vector<std::pair<std::string, std::string>> headers = {{"Host", suite.host()},
                                                                      {"Authorization", "Bearer " + token}};
    EXPECT_EQ(requests[0].headers, headers);
}

TEST_F(TidewellSyncTest, SelectionAndInstanceLimitsHoldAtTheirEdges) {
    std::vector<std::string> ids;
    for (int i = 0; i < 11; ++i) {
        ids.push_back("c" + std::to_string(i));
        suite.setInstances(ids.back(), {{"items", Json::array({event("e" + std::to_string(i))})}});
    }
    const std::vector<std::string> ten(ids.begin(), ids.begin() + 10);
    EXPECT_EQ(sync({ten, false}, listed(ids)).records.size(), 10u);
    const size_t sent = suite.server().requests().size();
    EXPECT_EQ(outcome([&] { sync({ids, false}, listed(ids)); }), "message:首版最多选择 10 个日历，请减少选择后重试。");
    EXPECT_EQ(suite.server().requests().size(), sent);

    for (const int count : {998, 999}) {
        Json items = Json::array();
        for (int i = 0; i < count; ++i) items.push_back(event("bulk-" + std::to_string(i)));
        suite.setInstances("bulk", {{"items", items}});
        const std::string got = outcome([&] { EXPECT_EQ(sync({{"bulk"}, false}, listed({"bulk"})).records.size(), 998u); });
        EXPECT_EQ(got, count == 998 ? "none" : "message:选中日历的日程过多，本次范围可能不完整，未覆盖已有内容。");
    }
}

TEST_F(TidewellSyncTest, AnyBadCalendarOrEventFailsTheWholeSync) {
    const auto without = [](const char* key) {
        Json item = event("x");
        item.erase(key);
        return item;
    };
    Json noStartDate = event("x");
    noStartDate["start_time"] = {{"timestamp", "0"}};
    Json statusNumber = event("x");
    statusNumber["status"] = 1;
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        Json data;
        std::string expected;
    };
    const Case cases[] = {
        {"no items member", {"c"}, Json::object(), "invalidResponse"},
        {"items not objects", {"c"}, {{"items", Json::array({1})}}, "invalidResponse"},
        {"empty items", {"c"}, {{"items", Json::array()}}, "none"},
        {"no event id", {"c"}, {{"items", Json::array({event("ok"), without("event_id")})}}, "invalidResponse"},
        {"no start", {"c"}, {{"items", Json::array({without("start_time")})}}, "invalidResponse"},
        {"no end", {"c"}, {{"items", Json::array({without("end_time")})}}, "invalidResponse"},
        {"no start date", {"c"}, {{"items", Json::array({noStartDate})}}, "invalidResponse"},
        {"no status", {"c"}, {{"items", Json::array({without("status")})}}, "invalidResponse"},
        {"status not text", {"c"}, {{"items", Json::array({statusNumber})}}, "invalidResponse"},
        {"calendar gone", {"c", "gone"}, {{"items", Json::array()}}, "message:选中的日历已不可访问，请重新选择范围。"},
    };
    for (const auto& c : cases) {
        suite.setInstances("c", c.data);
        EXPECT_EQ(outcome([&] { sync({c.selected, false}, listed({"c"})); }), c.expected) << c.name;
    }
}

TEST_F(TidewellSyncTest, AnAllDayDateTheStateFileCannotHoldFailsTheSyncAndTheFileStaysReadable) {
    Json yearZero = event("year-0");
    yearZero["start_time"] = {{"date", "0000-01-01"}, {"timezone", "Asia/Shanghai"}};
    suite.setInstances("c", {{"items", Json::array({event("ok"), yearZero})}});
    EXPECT_EQ(outcome([&] { sync({{"c"}, false}, listed({"c"})); }), "invalidResponse");

    // The earliest day that can be held is saved and read back as it was.
    Json firstDay = event("day-2");
    firstDay["start_time"] = {{"date", "0001-01-02"}, {"timezone", "Asia/Shanghai"}};
    suite.setInstances("c", {{"items", Json::array({firstDay})}});
    ConnectorState state;
    state.snapshot = sync({{"c"}, false}, listed({"c"}));
    testing::TempDir dir;
    const ConnectorStore store(dir.path());
    store.save(state);
    const ConnectorState loaded = store.load();
    EXPECT_EQ(loaded.snapshot, state.snapshot);
    EXPECT_EQ(formatISO8601(*loaded.snapshot->records.at(0).startsAt), "0001-01-01T15:54:17Z");
}

TEST_F(TidewellSyncTest, TasksAreReadPageByPageAndKeptOnceWithRecentCompletions) {
    const Timestamp now = at("2026-05-29T04:00:00Z");
    const auto ms = [&](double daysAgo) { return static_cast<int64_t>(now.addingSeconds(-daysAgo * 86400).unixSeconds()) * 1000; };
    Json parentless = {{"guid", "t-1"},
                       {"summary", "写周报"},
                       {"description", "本周进展"},
                       {"due", {{"timestamp", std::to_string(ms(-2))}, {"is_all_day", true}}},
                       {"updated_at", std::to_string(ms(1))},
                       {"url", "https://applink.tidewell.example/task?guid=t-1"}};
    Json child = {{"guid", "t-2"}, {"parent_task_guid", "t-absent"}, {"completed_at", std::to_string(ms(29))}};
    Json old = {{"guid", "t-3"}, {"completed_at", std::to_string(ms(31))}};
    Json zeroCompletion = {{"guid", "t-4"}, {"completed_at", "0"}, {"parent_task_guid", ""}, {"due", "soon"}};
    suite.setTasks({parentless, child, old, zeroCompletion, parentless}, 2);

    const auto snapshot = sync({{}, true}, {}, now);

    ASSERT_EQ(snapshot.records.size(), 3u);
    const ConnectorRecord& first = snapshot.records[0];
    EXPECT_EQ(first.id, ConnectorStore::identity({"acct-digest", "task", "t-1"}));
    EXPECT_EQ(first.kind, ConnectorRecord::Kind::task);
    EXPECT_EQ(first.title, "写周报");
    EXPECT_EQ(first.detail, "本周进展");
    EXPECT_EQ(first.sourceName, "Tidewell · 我负责的");
    EXPECT_FALSE(first.containerID.has_value());
    EXPECT_EQ(first.status, "todo");
    EXPECT_FALSE(first.startsAt.has_value());
    EXPECT_EQ(first.dueAt, Timestamp::fromWholeUnixSeconds(ms(-2) / 1000));
    EXPECT_TRUE(first.allDay);
    EXPECT_EQ(first.updatedAt, Timestamp::fromWholeUnixSeconds(ms(1) / 1000));
    EXPECT_EQ(first.sourceURL, "https://applink.tidewell.example/task?guid=t-1");

    EXPECT_EQ(snapshot.records[1].status, "done");
    EXPECT_EQ(snapshot.records[1].title, "未命名任务");
    EXPECT_EQ(snapshot.records[1].parentID, ConnectorStore::identity({"acct-digest", "task", "t-absent"}));
    EXPECT_EQ(snapshot.records[2].id, ConnectorStore::identity({"acct-digest", "task", "t-4"}));
    EXPECT_EQ(snapshot.records[2].status, "todo");
    EXPECT_FALSE(snapshot.records[2].parentID.has_value());
    EXPECT_FALSE(snapshot.records[2].dueAt.has_value());
    EXPECT_FALSE(snapshot.records[2].allDay);

    EXPECT_EQ(sentTargets(), (std::vector<std::string>{
                           "/open-apis/task/v2/tasks?page_size=100&type=my_tasks",
                           "/open-apis/task/v2/tasks?page_size=100&page_token=task-2&type=my_tasks",
                           "/open-apis/task/v2/tasks?page_size=100&page_token=task-3&type=my_tasks",
                       }));
}

TEST_F(TidewellSyncTest, TaskPagesMustBeWellFormedAndEnd) {
    const auto page = [](Json items, Json more, Json pageToken = nullptr) {
        return listPage("items", std::move(items), std::move(more), std::move(pageToken));
    };
    const Json one = Json::array({Json{{"guid", "g"}}});
    std::vector<Json> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back(page(one, true, "p" + std::to_string(i)));
    struct Case {
        const char* name;
        std::vector<Json> pages;
        std::string expected;
    };
    const Case cases[] = {
        {"no items", {Json{{"has_more", false}}}, "invalidResponse"},
        {"no more flag", {Json{{"items", one}}}, "invalidResponse"},
        {"task without guid", {page(Json::array({Json{{"summary", "x"}}}), false)}, "invalidResponse"},
        {"task with empty guid", {page(Json::array({Json{{"guid", ""}}}), false)}, "invalidResponse"},
        {"second token equals the first", {page(one, true, "p"), page(one, true, "p")}, "invalidResponse"},
        {"twenty pages with more", twenty,
         "message:任务列表超过 2,000 条，首版尚未完成全部分页，已保留上次内容。"},
    };
    for (const auto& c : cases) {
        suite.setTaskPages(c.pages);
        EXPECT_EQ(outcome([&] { sync({{}, true}, {}); }), c.expected) << c.name;
    }
}

TEST_F(TidewellSyncTest, ASuiteRefusalOrAStopEndsTheSyncWithoutASnapshot) {
    suite.setInstances("c", {{"items", Json::array({event("e")})}});
    suite.setTasks({Json{{"guid", "g"}}});
    EXPECT_EQ(outcome([&] {
                  client.sync(account, {{"c"}, true}, listed({"c"}), "unknown-token", at("2026-05-29T04:00:00Z"));
              }),
              "authorization");

    std::stop_source stop;
    stop.request_stop();
    const size_t sent = suite.server().requests().size();
    EXPECT_EQ(outcome([&] {
                  client.sync(account, {{"c"}, true}, listed({"c"}), token, at("2026-05-29T04:00:00Z"), stop.get_token());
              }),
              "transport:cancelled");
    EXPECT_EQ(outcome([&] {
                  client.sync(account, {{}, true}, {}, token, at("2026-05-29T04:00:00Z"), stop.get_token());
              }),
              "transport:cancelled");
    EXPECT_EQ(suite.server().requests().size(), sent);
}

}  // namespace
}  // namespace quenby
