#pragma once

// One background failure the user may later need to explain: a line of the
// runtime issue log.

#include <string>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby::app {

// Whether the user has to act.
enum class AmbrelDiagnosticIssueImpact { background, needsAttention };

QUENBY_JSON_ENUM(AmbrelDiagnosticIssueImpact, {{AmbrelDiagnosticIssueImpact::background, "background"},
                                               {AmbrelDiagnosticIssueImpact::needsAttention, "needsAttention"}})

struct AmbrelDiagnosticIssue {
    using Impact = AmbrelDiagnosticIssueImpact;

    Uuid id;
    Timestamp occurredAt;  // whole seconds
    std::string category;  // open set: "capture", "memory", "agent", "installation"
    std::string summary;
    std::string detail;
    Impact impact = Impact::background;

    // A new record with a random id, stamped at `now` truncated to whole seconds.
    static AmbrelDiagnosticIssue make(std::string category, std::string summary, std::string detail, Impact impact,
                                      Timestamp now);

    friend bool operator==(const AmbrelDiagnosticIssue&, const AmbrelDiagnosticIssue&) = default;
};

void to_json(Json& j, const AmbrelDiagnosticIssue& issue);
// Every key is required; throws DecodingError.
void from_json(const Json& j, AmbrelDiagnosticIssue& issue);

}  // namespace quenby::app
