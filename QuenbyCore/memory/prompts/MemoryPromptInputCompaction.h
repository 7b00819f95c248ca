#pragma once

// Rewrites the ACTIVITY block of a literal ten-minute prompt into a shorter
// form: event identifiers become short references ("r1", "r2", ...), capture
// telemetry is dropped, records are re-serialised and, on request, repeated
// texts are shared. The candidate keeps the map from each reference back to
// its event, to restore the identifiers an agent cites. Pure functions;
// thread-safe; nothing here throws.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/memory/evidence/EvidenceText.h"

namespace quenby {

class MemoryPromptInputCompaction {
public:
    struct Candidate {
        std::string prompt;  // the compacted prompt
        std::map<std::string, Uuid> sourceRefToEventID;

        // The events the references stand for.
        std::set<Uuid> allowedEventIDs() const;

        // The reply with every "source_event_ids" reference of its
        // "work_activities" replaced by the lower-case event identifier, as
        // compact sorted-key JSON; nullopt when the reply is not a JSON object,
        // an activity is malformed or cites an unknown reference.
        std::optional<std::string> restoringSourceIDs(std::string_view reply) const;

        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    // Keys the compaction always drops.
    static const std::set<std::string>& telemetryKeys();

    // The compacted prompt when the literal prompt's ACTIVITY block is a list of
    // flat string records with valid identifiers, its opening holds both
    // citation phrases, and the result is shorter in characters; else nullopt.
    static std::optional<Candidate> prepare(std::string_view literalPrompt, bool shareText);
    // The same for a literal prompt whose ACTIVITY lines the caller has read
    // already (`records`, one for one) and whose length in characters it knows.
    static std::optional<Candidate> prepare(std::string_view literalPrompt, std::vector<EvidenceFields> records,
                                            size_t literalCharacters, bool shareText);

    // Records as compact sorted-key JSON lines with "/" as "\/", joined by "\n".
    static std::string encode(const std::vector<EvidenceFields>& records);

    // The text between the prompt's last activity markers, or nullopt when they
    // are missing or out of order.
    static std::optional<std::string_view> activityBlock(std::string_view prompt);
};

}  // namespace quenby
