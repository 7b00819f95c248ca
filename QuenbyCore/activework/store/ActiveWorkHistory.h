#pragma once

// The derived work history, the content of "work-history.json": the user's
// items as last recorded, a numbered list of change events and the periods in
// which changes may have been missed. Append-only: events and gaps are never
// removed. The recording functions are pure; the store decides when to call
// them and writes the result. Plain value.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/memory/store/WorkActivityReference.h"

namespace quenby {

enum class ActiveWorkHistoryEventKind { baseline, created, progress, completed, waiting, resumed, reopened, updated, removed };
QUENBY_JSON_ENUM(ActiveWorkHistoryEventKind, {{ActiveWorkHistoryEventKind::baseline, "baseline"},
                                              {ActiveWorkHistoryEventKind::created, "created"},
                                              {ActiveWorkHistoryEventKind::progress, "progress"},
                                              {ActiveWorkHistoryEventKind::completed, "completed"},
                                              {ActiveWorkHistoryEventKind::waiting, "waiting"},
                                              {ActiveWorkHistoryEventKind::resumed, "resumed"},
                                              {ActiveWorkHistoryEventKind::reopened, "reopened"},
                                              {ActiveWorkHistoryEventKind::updated, "updated"},
                                              {ActiveWorkHistoryEventKind::removed, "removed"}})

struct ActiveWorkHistory {
    static constexpr int64_t currentSchemaVersion = 1;

    // The history statuses of an item.
    struct Status {
        static constexpr const char* progressing = "progressing";
        static constexpr const char* waiting = "waiting";
        static constexpr const char* atRisk = "at_risk";
        static constexpr const char* shelved = "shelved";
        static constexpr const char* grouped = "grouped";
        static constexpr const char* completed = "completed";
    };

    // One work item as the history sees it. `id` is the item's identity in
    // the history: its UUID text when first recorded, then inherited by every
    // later version of the same item, even across a new UUID or stable key.
    struct Item {
        std::string id;
        Uuid nativeID;
        std::string stableKey;
        std::string title;
        std::string status;  // one of Status
        std::string progress;
        StoredDate sourceAt;
        std::vector<std::string> citations;
        std::optional<std::vector<WorkActivityReference>> activityReferences;
        std::optional<std::string> parentStableKey;
        std::optional<std::vector<WorkContextTarget>> contextTargets;

        // Equal apart from the activity references, the parent key and the
        // context targets: what a checkpoint comparison looks at.
        bool sameTrackedFields(const Item& other) const;

        friend bool operator==(const Item&, const Item&) = default;
    };

    struct Event {
        using Kind = ActiveWorkHistoryEventKind;

        Uuid id;
        int64_t sequence = 0;  // the position in `events`
        StoredDate recordedAt;
        Kind kind = Kind::baseline;
        Item item;  // after the change; for removed, as last recorded

        friend bool operator==(const Event&, const Event&) = default;
    };

    struct Gap {
        StoredDate start;
        StoredDate end;

        friend bool operator==(const Gap&, const Gap&) = default;
    };

    int64_t schemaVersion = currentSchemaVersion;
    StoredDate startedAt;
    StoredDate lastRecordedAt;
    std::vector<Item> checkpoint;  // ascending by id
    std::vector<Event> events;     // oldest first
    std::vector<Gap> gaps;         // in the order found

    // A new history whose checkpoint is `items` (sorted by id), with one
    // baseline event per item, all dated `now`.
    static ActiveWorkHistory started(std::vector<Item> items, Timestamp now);

    // One event of `kind` per item, in list order, numbered after the last.
    void append(const std::vector<Item>& items, Event::Kind kind, Timestamp at);

    // Records the change from `before` to `after`. `aliases` maps a replaced
    // stable key to the key that replaced it. When the canonical `before` is
    // not the checkpoint, the history is first re-based on it (a gap since the
    // last recording, baseline and removed events). Events of one recording
    // share `now`; `lastRecordedAt` becomes `now`.
    void record(const std::vector<Item>& before, const std::vector<Item>& after,
                const std::map<std::string, std::string>& aliases, Timestamp now);

    // Each item with the history id of the first known version (checkpoint,
    // then events newest first) of the same UUID, the same stable key or a key
    // the aliases map to its key; a later item taking an id already given is
    // dropped. Input order is kept; callers sort by id.
    std::vector<Item> canonicalized(const std::vector<Item>& items,
                                    const std::map<std::string, std::string>& aliases) const;

    // Throws DecodingError naming the first broken rule: schema version 1,
    // unique checkpoint ids, unique event ids, event i numbered i.
    void validate() const;

    friend bool operator==(const ActiveWorkHistory&, const ActiveWorkHistory&) = default;
};

// `items` ascending by id (string order).
void sortByHistoryID(std::vector<ActiveWorkHistory::Item>& items);
// Element-wise sameTrackedFields; a different length is a difference.
bool sameTrackedFields(const std::vector<ActiveWorkHistory::Item>& a, const std::vector<ActiveWorkHistory::Item>& b);

// Keys are the field names; absent optionals are omitted, missing or null ones
// read as absent. Every other key is required. Throws DecodingError.
void to_json(Json& j, const ActiveWorkHistory::Item& v);
void from_json(const Json& j, ActiveWorkHistory::Item& v);
void to_json(Json& j, const ActiveWorkHistory::Event& v);
void from_json(const Json& j, ActiveWorkHistory::Event& v);
void to_json(Json& j, const ActiveWorkHistory::Gap& v);
void from_json(const Json& j, ActiveWorkHistory::Gap& v);
void to_json(Json& j, const ActiveWorkHistory& v);
void from_json(const Json& j, ActiveWorkHistory& v);

// The file's text: the shared encoding, pretty printed. Throws EncodingError.
std::string encodeWorkHistoryFile(const ActiveWorkHistory& history);
// Decodes and validates. Throws DecodingError.
ActiveWorkHistory decodeWorkHistoryFile(std::string_view text);

}  // namespace quenby
