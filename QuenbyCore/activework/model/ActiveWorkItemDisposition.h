#pragma once

// The user's decision that a work item is completed or not worth tracking,
// kept by stable key in the presentation state. Plain value.

#include <optional>
#include <string>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

enum class ActiveWorkItemDispositionKind { completed, notAnItem };
QUENBY_JSON_ENUM(ActiveWorkItemDispositionKind, {{ActiveWorkItemDispositionKind::completed, "completed"},
                                                 {ActiveWorkItemDispositionKind::notAnItem, "not_an_item"}})
// "已完成" or "不重要".
std::string displayName(ActiveWorkItemDispositionKind kind);

// What the user expressed.
enum class ActiveWorkItemUserIntent { completed, notImportant };
QUENBY_JSON_ENUM(ActiveWorkItemUserIntent, {{ActiveWorkItemUserIntent::completed, "completed"},
                                            {ActiveWorkItemUserIntent::notImportant, "not_important"}})
ActiveWorkItemDispositionKind dispositionKind(ActiveWorkItemUserIntent intent);

struct ActiveWorkItemDisposition {
    std::string stableKey;
    Uuid itemID;
    std::string title;
    ActiveWorkItemDispositionKind kind = ActiveWorkItemDispositionKind::completed;
    StoredDate createdAt;
    StoredDate evidenceCutoffAt;  // the item's last meaningful activity at decision time
    std::optional<ActiveWorkItemUserIntent> userIntent;
    std::optional<Uuid> sourceSuggestionID;
    std::optional<Uuid> actionID;

    // The word the active-work prompt gives the agent: the intent's raw value
    // when present, else the kind's.
    std::string inferenceAction() const;

    friend bool operator==(const ActiveWorkItemDisposition&, const ActiveWorkItemDisposition&) = default;
};

// Six keys required, the last three optional. Throws DecodingError.
void to_json(Json& j, const ActiveWorkItemDisposition& v);
void from_json(const Json& j, ActiveWorkItemDisposition& v);

}  // namespace quenby
