#pragma once

// One complete result of the active-work inference, the content of
// "active-work.json": the ranked work items, the suggestion card it may carry
// and the coverage the next incremental inference starts from. Plain value.
// Any schema version whose members decode is used unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkInferenceCoverage.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct ActiveWorkSnapshot {
    static constexpr int64_t currentSchemaVersion = 8;

    int64_t schemaVersion = currentSchemaVersion;
    StoredDate generatedAt;
    std::string providerID;
    std::vector<Uuid> sourceMemoryIDs;
    StoredDate sourceWindowEndedAt;
    std::vector<ActiveWorkItem> workItems;  // in the producer's ranking
    std::optional<AmbrelSuggestion> suggestion;
    std::optional<ActiveWorkInferenceCoverage> inferenceCoverage;

    // The constructor: repeated source memories removed (first kept).
    static ActiveWorkSnapshot make(int64_t schemaVersion, Timestamp generatedAt, std::string providerID,
                                   const std::vector<Uuid>& sourceMemoryIDs, Timestamp sourceWindowEndedAt,
                                   std::vector<ActiveWorkItem> workItems,
                                   std::optional<AmbrelSuggestion> suggestion = std::nullopt,
                                   std::optional<ActiveWorkInferenceCoverage> inferenceCoverage = std::nullopt);

    // The number of distinct memories the items cite.
    size_t evidenceCount() const;

    friend bool operator==(const ActiveWorkSnapshot&, const ActiveWorkSnapshot&) = default;
};

// Keys are the field names; "suggestion" and "inferenceCoverage" only when
// present. Throws DecodingError (with the path of the failing value).
void to_json(Json& j, const ActiveWorkSnapshot& v);
void from_json(const Json& j, ActiveWorkSnapshot& v);

// The file's text: the shared encoding, pretty printed. Throws EncodingError.
std::string encodeActiveWorkFile(const ActiveWorkSnapshot& snapshot);
// Throws DecodingError.
ActiveWorkSnapshot decodeActiveWorkFile(std::string_view text);

}  // namespace quenby
