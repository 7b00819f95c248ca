#pragma once

// One sealed request of the cloud journal: which account, device, workspace,
// consent and prompt version it was prepared under, where its job stands, and
// the content (prompt, result) held only while it is still needed. Stored in
// the local form (CloudJSON.h): field names as keys, absent optionals left out,
// UUIDs in upper case, `createdAt` in seconds since 2001-01-01.

#include <optional>
#include <string>
#include <string_view>

#include "QuenbyCore/agents/ModelRequest.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

// The phases a record passes through. The journal itself writes only
// `prepared` and `tombstone`; the job execution and the acknowledgement write
// the others.
namespace journal_phase {
inline constexpr std::string_view kPrepared = "prepared";
inline constexpr std::string_view kSubmitting = "submitting";
inline constexpr std::string_view kAccepted = "accepted";
inline constexpr std::string_view kReceived = "received";
inline constexpr std::string_view kFailed = "failed";
inline constexpr std::string_view kCancelled = "cancelled";
inline constexpr std::string_view kUnknown = "unknown";
inline constexpr std::string_view kApplied = "applied";
inline constexpr std::string_view kDiscarded = "discarded";
// Content gone for good; only another tombstone may be saved over it.
inline constexpr std::string_view kTombstone = "tombstone";
}  // namespace journal_phase

struct CloudJournalRecord {
    std::string key;  // 64 lower-case hex digits; the stem of the file name
    Uuid intentId;
    int64_t attemptIndex = 0;  // 1 for a repair attempt
    std::optional<Uuid> parentJobId;
    Uuid userId;
    Uuid deviceId;
    Uuid workspaceId;
    Uuid consentId;
    ModelPurpose purpose = ModelPurpose::historyQuery;
    std::string sourceVersion;
    std::string promptVersion;
    Timestamp createdAt;  // whole seconds, so a record equals its reloaded copy
    std::optional<std::string> prompt;
    std::optional<Uuid> jobId;
    std::string phase{journal_phase::kPrepared};
    std::optional<std::string> result;
    std::optional<std::string> pendingAck;  // "applied" or "not_applied"

    bool isTombstone() const { return phase == journal_phase::kTombstone; }
    // Still counts as pending: an apply status waits to be reported, or the
    // phase is none of the final ones.
    bool isOpen() const;

    friend bool operator==(const CloudJournalRecord&, const CloudJournalRecord&) = default;
};

// True for a valid record key: exactly 64 characters of 0-9 and a-f. Only such
// a key may name a journal file.
bool isJournalRecordKey(std::string_view key);

void to_json(Json& j, const CloudJournalRecord& v);
// Requires every non-optional field; throws DecodingError.
void from_json(const Json& j, CloudJournalRecord& v);

}  // namespace quenby
