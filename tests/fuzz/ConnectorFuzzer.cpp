// libFuzzer target over what the suite connector reads: the items of the
// suite's event and task lists, its state file and the secret-store item of
// its credentials. The first byte picks the reader (and, for replies, the
// user's zone), the rest is its text. Records made from a reply are saved in
// a state file that must read back the same; a state file or credentials
// item read must write and read back the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "QuenbyCore/connectors/ConnectorStore.h"
#include "QuenbyCore/connectors/TidewellCredentials.h"
#include "QuenbyCore/connectors/TidewellSync.h"
#include "tests/fuzz/FuzzRoundTrip.h"

namespace {

using namespace quenby;
using fuzz::check;

const char* const kZones[] = {"Asia/Shanghai", "America/New_York", "Pacific/Kiritimati", "Etc/GMT+12", "UTC", ""};

void checkSaved(std::vector<ConnectorRecord> records) {
    ConnectorState state;
    ConnectorSnapshot snapshot;
    snapshot.fetchedAt = Timestamp::fromWholeUnixSeconds(1'800'000'000);
    snapshot.records = std::move(records);
    state.snapshot = std::move(snapshot);
    const std::string written = encodeConnectorState(state);
    const ConnectorState back = decodeJSON<ConnectorState>(written);
    check(back.snapshot == state.snapshot);
    check(encodeConnectorState(back) == written);
}

// The items of one reply page, each read as the sync reads it; an item the
// sync refuses fails the whole reply, so only the rest is saved.
void replyItems(std::string_view text, bool events, uint8_t zoneIndex) {
    Json items;
    try {
        items = parseJSON(text);
    } catch (const DecodingError&) {
        return;
    }
    if (!items.is_array()) items = Json::array({items});
    const ConnectorAccount account{"acct", "名", "tenant", "app"};
    const ConnectorCalendar calendar{"cal", "日历", true};
    const std::string zone = kZones[zoneIndex % std::size(kZones)];
    std::vector<ConnectorRecord> records;
    for (const Json& item : items) {
        if (!item.is_object()) continue;
        try {
            if (events) {
                records.push_back(tidewellEventRecord(item, account, calendar, zone));
            } else if (auto task = tidewellTaskRecord(item, account, Timestamp::fromWholeUnixSeconds(1'790'000'000))) {
                records.push_back(std::move(*task));
            }
        } catch (const ConnectorError& error) {
            check(error.errorCase() == ConnectorError::Case::invalidResponse);
        }
        for (const char* member : {"start_time", "end_time"}) {
            const Json* time = json::member(item, member);
            if (time == nullptr) continue;
            if (auto at = tidewellEventDate(*time, zone)) check(isISO8601Writable(*at));
        }
    }
    checkSaved(std::move(records));
}

void stateFile(std::string_view text) {
    fuzz::fileRoundTrip<ConnectorState>(
        text, [](std::string_view in) { return decodeJSON<ConnectorState>(in); }, encodeConnectorState,
        [](const ConnectorState& a, const ConnectorState& b) {
            return a.snapshot == b.snapshot && a.account == b.account && a.calendars == b.calendars;
        });
}

void credentials(std::string_view text) {
    fuzz::fileRoundTrip<TidewellCredentials>(
        text, decodeTidewellCredentials, encodeTidewellCredentials,
        [](const TidewellCredentials&, const TidewellCredentials&) { return true; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input in = fuzz::split(data, size);
    switch (in.mode % 4) {
        case 0:
            replyItems(in.text, true, in.mode / 4);
            break;
        case 1:
            replyItems(in.text, false, in.mode / 4);
            break;
        case 2:
            stateFile(in.text);
            break;
        default:
            credentials(in.text);
            break;
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string events =
        R"([{"event_id":"e","summary":"会议","status":"confirmed",)"
        R"("start_time":{"timestamp":"1780000000","timezone":"Asia/Shanghai"},)"
        R"("end_time":{"date":"2026-03-02","timezone":"Asia/Shanghai"},"recurring_event_id":"s",)"
        R"("app_link":"https://applink.tidewell.example/x"},)"
        R"({"event_id":"d","status":"tentative","start_time":{"date":"0001-01-02"},"end_time":{"date":"9999-12-31"}}])";
    const std::string tasks =
        R"([{"guid":"g","summary":"任务","completed_at":"1790000000000","due":{"timestamp":"1790000000000",)"
        R"("is_all_day":true},"updated_at":1790000000000,"parent_task_guid":"p","url":"https://x"},{"guid":"h"}])";
    ConnectorState state;
    state.account = ConnectorAccount{"acct", "王小明", "tenant", "app"};
    state.calendars = {{"cal", "日历", true}};
    state.selection = {{"cal"}, true};
    state.grantedScopes = {"calendar:calendar:readonly"};
    state.lastAttemptAt = Timestamp::fromWholeUnixSeconds(1'800'000'000);
    state.failureMessage = "失败";
    ConnectorSnapshot snapshot;
    snapshot.records.push_back(
        tidewellEventRecord(parseJSON(events)[0], *state.account, state.calendars[0], "Asia/Shanghai"));
    snapshot.warnings = {"提醒"};
    state.snapshot = snapshot;
    TidewellCredentials credentials("cli_app", "secret");
    credentials.accessToken = "token";
    credentials.refreshToken = "refresh";
    credentials.refreshExpiresAt = Timestamp::fromUnixSeconds(1'800'000'000.5);
    credentials.scopes = {"task:task:read"};
    fuzz::writeSeedsIfAsked({
        {0, events},
        {4, events},
        {1, tasks},
        {2, encodeConnectorState(state)},
        {3, encodeTidewellCredentials(credentials)},
    });
    return 0;
}
