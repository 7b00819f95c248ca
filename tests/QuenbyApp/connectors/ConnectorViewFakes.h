#pragma once

// A connector view source of plain values for the page's and the sheet's
// tests: it publishes what the test sets and records every action.

#include <map>
#include <string>
#include <vector>

#include "QuenbyApp/connectors/ConnectorViewSource.h"
#include "QuenbyCore/connectors/TidewellConnectorClient.h"

namespace quenby::app::connector_testing {

inline constexpr int64_t kFetchedAt = 1714552200;  // 2024-05-01 08:30:00 UTC

inline std::vector<std::string> allScopes() {
    std::vector<std::string> s = TidewellConnectorClient::calendarScopes();
    s.emplace_back(TidewellConnectorClient::taskScope);
    s.emplace_back("offline_access");
    return s;
}

inline ConnectorAccount account(const std::string& id = "acct-1", const std::string& name = "林晓") {
    return {id, name, "tenant-1", "cli_a1b2c3"};
}

inline std::vector<ConnectorCalendar> calendars(size_t count) {
    std::vector<ConnectorCalendar> out;
    for (size_t i = 0; i < count; ++i) {
        out.push_back({"cal-" + std::to_string(i + 1), i == 0 ? "我的日历" : "项目日历 " + std::to_string(i + 1), i == 0});
    }
    return out;
}

inline ConnectorRecord event(const std::string& id, const std::string& title, std::optional<int64_t> startsAt) {
    ConnectorRecord r;
    r.id = id;
    r.kind = ConnectorRecordKind::event;
    r.title = title;
    r.sourceName = "我的日历";
    r.status = "confirmed";
    if (startsAt) r.startsAt = Timestamp::fromWholeUnixSeconds(*startsAt);
    return r;
}

inline ConnectorRecord task(const std::string& id, const std::string& title, std::optional<int64_t> dueAt) {
    ConnectorRecord r;
    r.id = id;
    r.kind = ConnectorRecordKind::task;
    r.title = title;
    r.sourceName = "我负责的任务";
    r.status = "todo";
    if (dueAt) r.dueAt = Timestamp::fromWholeUnixSeconds(*dueAt);
    return r;
}

// `count` events an hour apart from the fetch time, newest last.
inline ConnectorSnapshot snapshot(size_t count) {
    ConnectorSnapshot s;
    s.fetchedAt = Timestamp::fromWholeUnixSeconds(kFetchedAt);
    s.windowStart = Timestamp::fromWholeUnixSeconds(kFetchedAt - 86400);
    s.windowEnd = Timestamp::fromWholeUnixSeconds(kFetchedAt + 14 * 86400);
    for (size_t i = 0; i < count; ++i) {
        s.records.push_back(event("evt-" + std::to_string(i + 1), "日程 " + std::to_string(i + 1),
                                  kFetchedAt + static_cast<int64_t>(i) * 3600));
    }
    return s;
}

// A connected state with every scope and `calendarCount` calendars.
inline ConnectorState connectedState(size_t calendarCount = 3) {
    ConnectorState s;
    s.account = account();
    s.calendars = calendars(calendarCount);
    s.grantedScopes = allScopes();
    return s;
}

class FakeConnectorSource final : public ConnectorViewSource {
public:
    ConnectorPublished value;
    ConnectorReceiver who{std::nullopt, "当前 Agent"};

    struct Connect {
        std::string appID;
        std::string secret;
        bool calendars = false;
        bool tasks = false;
    };
    std::vector<Connect> connects;
    std::vector<std::pair<ConnectorSelection, std::optional<std::string>>> saves;
    std::vector<std::string> opened;
    int reloads = 0;
    int refreshes = 0;
    int cancels = 0;
    int disconnects = 0;
    bool refuseConnect = false;

    FakeConnectorSource() {
        value.isLoaded = true;
        value.statusTitle = "未连接";
    }

    // Publishes `change` to the observers.
    template <class F>
    void publish(F change) {
        change(value);
        notify();
    }
    void setReceiver(ConnectorReceiver r) {
        who = std::move(r);
        notify();
    }
    void notify() {
        const auto copy = observers_;
        for (const auto& [token, observer] : copy) observer();
    }
    size_t observerCount() const { return observers_.size(); }

    ConnectorPublished published() const override { return value; }
    ConnectorReceiver receiver() const override { return who; }
    uint64_t addChangeObserver(std::function<void()> observer) override {
        observers_[next_] = std::move(observer);
        return next_++;
    }
    void removeChangeObserver(uint64_t token) override { observers_.erase(token); }
    void reload() override { ++reloads; }
    void refresh(bool automatic) override {
        if (!automatic) ++refreshes;
    }
    // Refuses what `refuseConnect` says, as the controller would.
    bool connect(const std::string& appID, const std::string& secret, bool readCalendars, bool readTasks) override {
        connects.push_back({appID, secret, readCalendars, readTasks});
        return !refuseConnect;
    }
    void saveSelection(const ConnectorSelection& selection, const std::optional<std::string>& agentID) override {
        saves.emplace_back(selection, agentID);
    }
    void cancel() override { ++cancels; }
    void disconnect() override { ++disconnects; }
    void openLink(const std::string& url) override { opened.push_back(url); }

private:
    std::map<uint64_t, std::function<void()>> observers_;
    uint64_t next_ = 1;
};

}  // namespace quenby::app::connector_testing
