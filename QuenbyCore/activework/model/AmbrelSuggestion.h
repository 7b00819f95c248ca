#pragma once

// The one suggestion card an inference result may carry: title, first step,
// reason, the items and memories it rests on and, for proactive cards, the
// permits under which it may be shown. Plain value.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/AmbrelSuggestionKind.h"
#include "QuenbyCore/activework/model/ConnectorContextAuthorization.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkObservationEvidence.h"
#include "QuenbyCore/activework/model/recommendations/ProactiveReminderPermit.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct AmbrelSuggestion {
    Uuid id;
    StoredDate createdAt;
    AmbrelSuggestionKind kind = AmbrelSuggestionKind::nextStep;
    std::string title;
    std::string message;
    std::string reason;
    std::vector<Uuid> relatedWorkItemIDs;  // stored as given
    std::vector<Uuid> evidenceMemoryIDs;
    std::optional<std::vector<ActiveWorkObservationEvidence>> latestEvidence;
    std::optional<ProactiveReminderPermit> proactivePermit;
    std::optional<ConnectorContextAuthorization> connectorAuthorization;

    // The constructor: repeated evidence memories removed (first kept); no
    // connector authorisation, which the producer that has one sets afterwards.
    static AmbrelSuggestion make(Uuid id, Timestamp createdAt, AmbrelSuggestionKind kind, std::string title,
                                 std::string message, std::string reason, std::vector<Uuid> relatedWorkItemIDs,
                                 const std::vector<Uuid>& evidenceMemoryIDs,
                                 std::optional<std::vector<ActiveWorkObservationEvidence>> latestEvidence = std::nullopt,
                                 std::optional<ProactiveReminderPermit> proactivePermit = std::nullopt);

    // The message on one line, cut after its first "。", "！", "？", "!" or "?".
    std::string foregroundMessage() const;
    // The reason on one line.
    std::string foregroundReason() const;

    friend bool operator==(const AmbrelSuggestion&, const AmbrelSuggestion&) = default;
};

// Keys are the field names; the three optional ones only when present.
// Throws DecodingError.
void to_json(Json& j, const AmbrelSuggestion& v);
void from_json(const Json& j, AmbrelSuggestion& v);

// A card text on one line: split at every line break, pieces trimmed, empty
// ones dropped, the rest joined by one space.
std::string flattenedCardText(std::string_view text);

// `ids` without repeats, first occurrence kept, order kept.
std::vector<Uuid> uniqueIdentifiers(const std::vector<Uuid>& ids);

}  // namespace quenby
