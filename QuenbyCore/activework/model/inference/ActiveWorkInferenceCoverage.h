#pragma once

// What the active-work agent has been shown so far, stored in every committed
// snapshot: the memory revisions reviewed or archived, the memories still owed
// to unresolved items, the fingerprints the last result accounts for, and the
// receipt of the request that produced it. Plain value.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/inference/WorkMarkerReview.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct ActiveWorkInferenceCoverage {
    static constexpr int64_t currentPolicyVersion = 1;

    // The one model request behind a coverage.
    struct Receipt {
        Uuid id;
        StoredDate committedAt;
        std::string promptSHA256;
        int64_t promptCharacters = 0;  // grapheme clusters
        std::map<std::string, std::string> suppliedVersions;       // memory id text -> revision
        std::map<std::string, std::string> suppliedContentSHA256;  // memory id text -> block digest
        int64_t providerRequestCount = 1;
        bool bootstrap = false;

        friend bool operator==(const Receipt&, const Receipt&) = default;
    };

    int64_t policyVersion = currentPolicyVersion;
    int64_t generation = 0;
    std::map<std::string, std::string> archiveVersions;   // memory id text -> revision
    std::map<std::string, std::string> reviewedVersions;  // memory id text -> revision
    std::map<std::string, std::vector<Uuid>> unresolvedByKey;
    std::string feedbackFingerprint;
    std::string latestObservationFingerprint;
    std::optional<Receipt> receipt;
    std::optional<std::map<std::string, WorkMarkerReview>> markerReviews;  // by marker id text

    friend bool operator==(const ActiveWorkInferenceCoverage&, const ActiveWorkInferenceCoverage&) = default;
};

// Every key but "receipt" and "markerReviews" is written and required; the
// receipt's eight keys are required. Throw DecodingError.
void to_json(Json& j, const ActiveWorkInferenceCoverage::Receipt& v);
void from_json(const Json& j, ActiveWorkInferenceCoverage::Receipt& v);
void to_json(Json& j, const ActiveWorkInferenceCoverage& v);
void from_json(const Json& j, ActiveWorkInferenceCoverage& v);

}  // namespace quenby
