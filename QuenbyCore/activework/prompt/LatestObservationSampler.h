#pragma once

// The bounded supplement of raw observations that every active-work request
// carries beside the memories, which lag the user by up to ten minutes: from
// the events of the last 180 seconds at most 24 evidence records, rendered as
// one JSON envelope inside a fixed preamble and a latest_context tag pair
// within a character budget, with the records themselves (which the reply's
// citations resolve against) and an audit of every decision. Pure functions;
// thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/inference/LatestObservationRecord.h"
#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct LatestObservationSampler {
    using Record = LatestObservationRecord;

    static constexpr const char* policyVersion = "legacy-latest-observations-v1";
    static constexpr double lookbackSeconds = 180;
    static constexpr size_t maximumRecords = 24;
    static constexpr int64_t maximumAppendixCharacters = 6000;

    // Omission reasons, in the order the checks run.
    static constexpr const char* outsideWindow = "outside_window";
    static constexpr const char* memoryEvidencePolicy = "memory_evidence_policy";
    static constexpr const char* intervalReachesCutoff = "interval_reaches_cutoff";
    static constexpr const char* conflictingEventID = "conflicting_event_id";
    static constexpr const char* duplicateEventID = "duplicate_event_id";
    static constexpr const char* recordLimit = "record_limit";
    static constexpr const char* appendixBudget = "appendix_budget";

    // One event or unit that was not sampled, and why.
    struct Omission {
        std::vector<std::string> sourceEventIDs;  // lower case; a unit's in its own order
        std::string reason;

        friend bool operator==(const Omission&, const Omission&) = default;
    };

    struct Audit {
        std::string policyVersion = LatestObservationSampler::policyVersion;
        int64_t inputEvents = 0;
        int64_t eligibleUniqueEvents = 0;
        int64_t candidateRecords = 0;
        int64_t selectedRecords = 0;
        std::vector<std::string> selectedSourceEventIDs;  // distinct, sorted
        int64_t budgetCharacters = 0;
        int64_t appendixCharacters = 0;
        std::vector<Omission> omissions;  // in the order decided

        friend bool operator==(const Audit&, const Audit&) = default;
    };

    struct Sample {
        std::string appendix;        // "" when nothing was selected
        std::vector<Record> records;  // in time order
        Audit audit;
    };

    // 0 for a negative length, else a tenth of it, at most 6,000.
    static int64_t characterBudget(int64_t originalPromptCharacters);

    // Samples the events of [asOf - 180 s, asOf) in any order, repeats
    // allowed. The budget is `maximumCharacters` clamped to 0...6,000 when
    // given, else characterBudget(originalPromptCharacters); an appendix
    // exactly as long as the budget fits. Throws DecodingError when a unit's
    // evidence line is not an object of texts and EncodingError when the
    // envelope cannot be encoded; no partial sample is returned.
    static Sample sample(const std::vector<HistoryEvent>& events, Timestamp asOf, int64_t originalPromptCharacters,
                         std::optional<int64_t> maximumCharacters);

    // The fixed text before the envelope, ending with "<latest_context>\n".
    static const std::string& preamble();
};

// Keys are the field names, every one required with its type. Throw
// DecodingError.
void to_json(Json& j, const LatestObservationSampler::Omission& v);
void from_json(const Json& j, LatestObservationSampler::Omission& v);
void to_json(Json& j, const LatestObservationSampler::Audit& v);
void from_json(const Json& j, LatestObservationSampler::Audit& v);

}  // namespace quenby
