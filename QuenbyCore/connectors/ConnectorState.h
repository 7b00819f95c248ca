#pragma once

// The suite connector's stored state and its small shared vocabulary: the
// records of a synchronised snapshot, the providers, the connector's errors
// and the rule for which record links may be shown.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

// The suite's web domain: record links are shown only when they point at it or
// below it. Build configuration.
std::string_view tidewellWebDomain();

struct ConnectorAccount {
    std::string id;  // identity digest of the account, made by the client
    std::string name;
    std::string tenantID;
    std::string appID;

    friend bool operator==(const ConnectorAccount&, const ConnectorAccount&) = default;
};

struct ConnectorCalendar {
    std::string id;
    std::string title;
    bool isPrimary = false;

    friend bool operator==(const ConnectorCalendar&, const ConnectorCalendar&) = default;
};

struct ConnectorSelection {
    std::vector<std::string> calendarIDs;
    bool includeTasks = false;

    friend bool operator==(const ConnectorSelection&, const ConnectorSelection&) = default;
};

enum class ConnectorRecordKind { event, task };

QUENBY_JSON_ENUM(ConnectorRecordKind, {{ConnectorRecordKind::event, "event"}, {ConnectorRecordKind::task, "task"}})

struct ConnectorRecord {
    using Kind = ConnectorRecordKind;

    std::string id;
    Kind kind = Kind::event;
    std::string title;
    std::string detail;
    std::string sourceName;
    std::optional<std::string> containerID;  // an event's calendar
    std::string status;
    std::optional<StoredDate> startsAt;
    std::optional<StoredDate> endsAt;
    std::optional<StoredDate> dueAt;
    bool allDay = false;
    std::optional<std::string> sourceTimeZone;
    std::optional<StoredDate> updatedAt;
    std::optional<std::string> parentID;
    std::optional<std::string> sourceURL;  // as the suite gave it; only safeSourceURL() is ever used

    // The link when it is https without user information and on the suite's
    // web domain (or a sub-domain); nullopt otherwise.
    std::optional<std::string> safeSourceURL() const;

    friend bool operator==(const ConnectorRecord&, const ConnectorRecord&) = default;
};

struct ConnectorSnapshot {
    StoredDate fetchedAt;
    StoredDate windowStart;
    StoredDate windowEnd;
    std::vector<ConnectorRecord> records;
    // A snapshot with any warning is shown but never offered to prompts.
    std::vector<std::string> warnings;

    friend bool operator==(const ConnectorSnapshot&, const ConnectorSnapshot&) = default;
};

// What the file holds. A fresh state has schema 1 and a new random revision.
struct ConnectorState {
    static constexpr int kSchemaVersion = 1;

    int schemaVersion = kSchemaVersion;
    // Renewed on every connection, selection or agent save and disconnection:
    // whatever was authorised under an older value is void.
    Uuid authorizationRevision = Uuid::random();
    std::optional<ConnectorAccount> account;
    std::vector<ConnectorCalendar> calendars;
    ConnectorSelection selection;
    std::optional<std::string> authorizedAgentID;
    std::vector<std::string> grantedScopes;
    std::optional<ConnectorSnapshot> snapshot;
    std::optional<StoredDate> lastAttemptAt;
    std::optional<std::string> failureMessage;
    bool needsReauthorization = false;
};

void to_json(Json& j, const ConnectorAccount& v);
void from_json(const Json& j, ConnectorAccount& v);
void to_json(Json& j, const ConnectorCalendar& v);
void from_json(const Json& j, ConnectorCalendar& v);
void to_json(Json& j, const ConnectorSelection& v);
void from_json(const Json& j, ConnectorSelection& v);
void to_json(Json& j, const ConnectorRecord& v);
void from_json(const Json& j, ConnectorRecord& v);
void to_json(Json& j, const ConnectorSnapshot& v);
void from_json(const Json& j, ConnectorSnapshot& v);
void to_json(Json& j, const ConnectorState& v);
void from_json(const Json& j, ConnectorState& v);

enum class ConnectorProvider { tidewell, wecom, dingtalk, systemCalendar };

QUENBY_JSON_ENUM(ConnectorProvider, {{ConnectorProvider::tidewell, "tidewell"},
                                     {ConnectorProvider::wecom, "wecom"},
                                     {ConnectorProvider::dingtalk, "dingtalk"},
                                     {ConnectorProvider::systemCalendar, "systemCalendar"}})

// In the order the connectors page lists them; only the first works today.
const std::vector<ConnectorProvider>& allConnectorProviders();
std::string_view connectorProviderTitle(ConnectorProvider p);
std::string_view connectorProviderSummary(ConnectorProvider p);
// The icon's name in the symbol set the interface uses.
std::string_view connectorProviderSymbol(ConnectorProvider p);

// The connector's failures; what() is the sentence the user reads, unchanged.
class ConnectorError : public std::runtime_error {
public:
    enum class Case { message, keychain, authorization, staleOperation, invalidResponse };

    static ConnectorError message(std::string text);
    // `status` travels with the error but is never shown.
    static ConnectorError keychain(std::optional<int32_t> status);
    static ConnectorError authorization();
    static ConnectorError staleOperation();
    static ConnectorError invalidResponse();

    Case errorCase() const { return case_; }
    const std::optional<int32_t>& status() const { return status_; }

private:
    ConnectorError(Case c, const std::string& text, std::optional<int32_t> status = std::nullopt)
        : std::runtime_error(text), case_(c), status_(status) {}
    Case case_;
    std::optional<int32_t> status_;
};

}  // namespace quenby
