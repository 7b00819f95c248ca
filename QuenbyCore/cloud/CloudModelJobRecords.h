#pragma once

// The two records of a cloud model job on the wire: the body that submits it
// and the job as the service reports it. Both in the reply form (CloudJSON.h).

#include <cstdint>
#include <optional>
#include <string>

#include "QuenbyCore/agents/ModelRequest.h"
#include "QuenbyCore/cloud/CloudJournalRecord.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

// The body of POST "v1/model-jobs".
struct CloudJobPayload {
    Uuid intentId;
    int64_t attemptIndex = 0;
    std::optional<Uuid> parentJobId;
    Uuid workspaceId;
    Uuid consentId;
    ModelPurpose purpose = ModelPurpose::historyQuery;
    std::string promptVersion;
    std::string outputContractVersion;
    std::string sourceVersion;
    std::string prompt;

    // The payload of a journal record that still holds its prompt.
    static CloudJobPayload of(const CloudJournalRecord& record);

    friend bool operator==(const CloudJobPayload&, const CloudJobPayload&) = default;
};

// A job as the service reports it.
struct CloudJob {
    Uuid jobId;
    Uuid intentId;
    std::string status;
    std::optional<std::string> errorCode;
    bool safeRetry = false;
    std::string model;
    std::optional<std::string> providerModel;
    std::string provider;
    std::string sourceVersion;
    bool resultAvailable = false;
    bool resultAcknowledged = false;
    std::optional<std::string> content;

    // Still waiting for a worker: "queued" or "dispatching".
    bool isPending() const;

    friend bool operator==(const CloudJob&, const CloudJob&) = default;
};

void to_json(Json& j, const CloudJobPayload& v);
void from_json(const Json& j, CloudJobPayload& v);
void to_json(Json& j, const CloudJob& v);
// Requires every non-optional key with its type; throws DecodingError.
void from_json(const Json& j, CloudJob& v);

}  // namespace quenby
