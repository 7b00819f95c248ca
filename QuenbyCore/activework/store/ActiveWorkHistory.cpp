#include "QuenbyCore/activework/store/ActiveWorkHistory.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace quenby {

namespace {

using Item = ActiveWorkHistory::Item;
using Kind = ActiveWorkHistoryEventKind;
using Status = ActiveWorkHistory::Status;

// The kind of change between two versions of one item that differ.
Kind changeKind(const Item& old, const Item& now, bool advanced) {
    if (now.status == Status::grouped || old.status == Status::grouped) return Kind::updated;
    if (now.status == Status::completed && old.status != Status::completed) return Kind::completed;
    if (old.status == Status::completed && now.status != Status::completed) return Kind::reopened;
    if (now.status == Status::shelved) return Kind::updated;
    if (old.status == Status::shelved) return advanced ? Kind::progress : Kind::updated;
    if (now.status == Status::waiting && old.status != Status::waiting) return Kind::waiting;
    if (old.status == Status::waiting && (now.status == Status::progressing || now.status == Status::atRisk))
        return Kind::resumed;
    return advanced ? Kind::progress : Kind::updated;
}

}  // namespace

bool ActiveWorkHistory::Item::sameTrackedFields(const Item& o) const {
    return id == o.id && nativeID == o.nativeID && stableKey == o.stableKey && title == o.title &&
           status == o.status && progress == o.progress && sourceAt == o.sourceAt && citations == o.citations;
}

void sortByHistoryID(std::vector<Item>& items) {
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.id < b.id; });
}

bool sameTrackedFields(const std::vector<Item>& a, const std::vector<Item>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Item& x, const Item& y) { return x.sameTrackedFields(y); });
}

ActiveWorkHistory ActiveWorkHistory::started(std::vector<Item> items, Timestamp now) {
    ActiveWorkHistory history;
    history.startedAt = now;
    history.lastRecordedAt = now;
    sortByHistoryID(items);
    history.checkpoint = items;
    history.append(items, Kind::baseline, now);
    return history;
}

void ActiveWorkHistory::append(const std::vector<Item>& items, Event::Kind kind, Timestamp at) {
    for (const Item& item : items) {
        events.push_back(Event{Uuid::random(), static_cast<int64_t>(events.size()), at, kind, item});
    }
}

std::vector<Item> ActiveWorkHistory::canonicalized(const std::vector<Item>& items,
                                                   const std::map<std::string, std::string>& aliases) const {
    // The first known item (checkpoint, then events newest first) by each way
    // of matching, with its position so the earliest match of the three wins.
    struct Known {
        size_t position;
        const std::string* id;
    };
    std::unordered_map<std::string, Known> byNativeID;
    std::unordered_map<std::string, Known> byStableKey;
    std::unordered_map<std::string, Known> byAliasTarget;
    size_t position = 0;
    auto learn = [&](const Item& known) {
        const Known entry{position++, &known.id};
        byNativeID.try_emplace(known.nativeID.string(), entry);
        byStableKey.try_emplace(known.stableKey, entry);
        if (!aliases.empty()) {
            auto alias = aliases.find(known.stableKey);
            if (alias != aliases.end()) byAliasTarget.try_emplace(alias->second, entry);
        }
    };
    for (const Item& known : checkpoint) learn(known);
    for (auto event = events.rbegin(); event != events.rend(); ++event) learn(event->item);

    std::vector<Item> result;
    std::unordered_set<std::string> kept;
    for (Item item : items) {
        const Known* match = nullptr;
        for (const auto* index : {&byNativeID, &byStableKey, &byAliasTarget}) {
            auto found = index->find(index == &byNativeID ? item.nativeID.string() : item.stableKey);
            if (found != index->end() && (!match || found->second.position < match->position)) match = &found->second;
        }
        if (match) item.id = *match->id;
        if (kept.insert(item.id).second) result.push_back(std::move(item));
    }
    return result;
}

void ActiveWorkHistory::record(const std::vector<Item>& before, const std::vector<Item>& after,
                               const std::map<std::string, std::string>& aliases, Timestamp now) {
    std::vector<Item> canonicalBefore = canonicalized(before, aliases);
    sortByHistoryID(canonicalBefore);
    if (!sameTrackedFields(canonicalBefore, checkpoint)) {
        // Something changed outside a recorded write: start again from what is there.
        gaps.push_back(Gap{lastRecordedAt, now});
        append(canonicalBefore, Kind::baseline, now);
        std::set<std::string> present;
        for (const Item& item : canonicalBefore) present.insert(item.id);
        std::vector<Item> gone;
        for (const Item& item : checkpoint) {
            if (!present.contains(item.id)) gone.push_back(item);
        }
        append(gone, Kind::removed, now);
        checkpoint = std::move(canonicalBefore);
    }

    std::vector<Item> canonicalAfter = canonicalized(after, aliases);
    sortByHistoryID(canonicalAfter);
    std::map<std::string, const Item*> recorded;
    for (const Item& item : checkpoint) recorded.emplace(item.id, &item);
    std::set<std::string> everRecorded;
    for (const Event& event : events) everRecorded.insert(event.item.id);

    std::vector<Event> added;
    auto add = [&](Kind kind, const Item& item) {
        added.push_back(Event{Uuid::random(), static_cast<int64_t>(events.size() + added.size()), now, kind, item});
    };
    for (const Item& item : canonicalAfter) {
        auto old = recorded.find(item.id);
        if (old != recorded.end()) {
            const Item& previous = *old->second;
            if (previous == item) continue;
            const bool advanced = item.progress != previous.progress && item.sourceAt > previous.sourceAt;
            const Kind kind = changeKind(previous, item, advanced);
            add(kind, item);
            if ((kind == Kind::waiting || kind == Kind::reopened) && advanced) add(Kind::progress, item);
            continue;
        }
        const Event* last = nullptr;
        for (auto event = events.rbegin(); event != events.rend(); ++event) {
            if (event->item.id == item.id && event->kind != Kind::removed) {
                last = &*event;
                break;
            }
        }
        const bool known = everRecorded.contains(item.id);
        if (last && last->item.status == Status::completed && item.status != Status::completed) {
            add(Kind::reopened, item);
        } else {
            add(known ? Kind::baseline : Kind::created, item);
        }
        if (!known && item.status == Status::completed) add(Kind::completed, item);
    }
    std::set<std::string> present;
    for (const Item& item : canonicalAfter) present.insert(item.id);
    for (const Item& item : checkpoint) {
        if (!present.contains(item.id)) add(Kind::removed, item);
    }
    events.insert(events.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    checkpoint = std::move(canonicalAfter);
    lastRecordedAt = now;
}

void ActiveWorkHistory::validate() const {
    if (schemaVersion != currentSchemaVersion) throw DecodingError("schemaVersion", "unsupported schema version");
    std::set<std::string> checkpointIDs;
    for (size_t i = 0; i < checkpoint.size(); ++i) {
        if (!checkpointIDs.insert(checkpoint[i].id).second)
            throw DecodingError("checkpoint[" + std::to_string(i) + "].id", "repeated item id");
    }
    std::set<Uuid> eventIDs;
    for (size_t i = 0; i < events.size(); ++i) {
        const std::string at = "events[" + std::to_string(i) + "]";
        if (!eventIDs.insert(events[i].id).second) throw DecodingError(at + ".id", "repeated event id");
        if (events[i].sequence != static_cast<int64_t>(i)) throw DecodingError(at + ".sequence", "out of sequence");
    }
}

void to_json(Json& j, const ActiveWorkHistory::Item& v) {
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "nativeID", v.nativeID);
    json::put(j, "stableKey", v.stableKey);
    json::put(j, "title", v.title);
    json::put(j, "status", v.status);
    json::put(j, "progress", v.progress);
    json::put(j, "sourceAt", v.sourceAt);
    json::put(j, "citations", v.citations);
    json::putOptional(j, "activityReferences", v.activityReferences);
    json::putOptional(j, "parentStableKey", v.parentStableKey);
    json::putOptional(j, "contextTargets", v.contextTargets);
}

void from_json(const Json& j, ActiveWorkHistory::Item& v) {
    v.id = json::require<std::string>(j, "id");
    v.nativeID = json::require<Uuid>(j, "nativeID");
    v.stableKey = json::require<std::string>(j, "stableKey");
    v.title = json::require<std::string>(j, "title");
    v.status = json::require<std::string>(j, "status");
    v.progress = json::require<std::string>(j, "progress");
    v.sourceAt = json::require<StoredDate>(j, "sourceAt");
    v.citations = json::require<std::vector<std::string>>(j, "citations");
    v.activityReferences = json::optional<std::vector<WorkActivityReference>>(j, "activityReferences");
    v.parentStableKey = json::optional<std::string>(j, "parentStableKey");
    v.contextTargets = json::optional<std::vector<WorkContextTarget>>(j, "contextTargets");
}

void to_json(Json& j, const ActiveWorkHistory::Event& v) {
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "sequence", v.sequence);
    json::put(j, "recordedAt", v.recordedAt);
    json::put(j, "kind", v.kind);
    json::put(j, "item", v.item);
}

void from_json(const Json& j, ActiveWorkHistory::Event& v) {
    v.id = json::require<Uuid>(j, "id");
    v.sequence = json::require<int64_t>(j, "sequence");
    v.recordedAt = json::require<StoredDate>(j, "recordedAt");
    v.kind = json::require<ActiveWorkHistoryEventKind>(j, "kind");
    v.item = json::require<ActiveWorkHistory::Item>(j, "item");
}

void to_json(Json& j, const ActiveWorkHistory::Gap& v) {
    j = Json::object();
    json::put(j, "start", v.start);
    json::put(j, "end", v.end);
}

void from_json(const Json& j, ActiveWorkHistory::Gap& v) {
    v.start = json::require<StoredDate>(j, "start");
    v.end = json::require<StoredDate>(j, "end");
}

void to_json(Json& j, const ActiveWorkHistory& v) {
    j = Json::object();
    json::put(j, "schemaVersion", v.schemaVersion);
    json::put(j, "startedAt", v.startedAt);
    json::put(j, "lastRecordedAt", v.lastRecordedAt);
    json::put(j, "checkpoint", v.checkpoint);
    json::put(j, "events", v.events);
    json::put(j, "gaps", v.gaps);
}

void from_json(const Json& j, ActiveWorkHistory& v) {
    v.schemaVersion = json::require<int64_t>(j, "schemaVersion");
    v.startedAt = json::require<StoredDate>(j, "startedAt");
    v.lastRecordedAt = json::require<StoredDate>(j, "lastRecordedAt");
    v.checkpoint = json::require<std::vector<ActiveWorkHistory::Item>>(j, "checkpoint");
    v.events = json::require<std::vector<ActiveWorkHistory::Event>>(j, "events");
    v.gaps = json::require<std::vector<ActiveWorkHistory::Gap>>(j, "gaps");
}

std::string encodeWorkHistoryFile(const ActiveWorkHistory& history) { return encodeJSON(history, {.pretty = true}); }

ActiveWorkHistory decodeWorkHistoryFile(std::string_view text) {
    ActiveWorkHistory history = decodeJSON<ActiveWorkHistory>(text);
    history.validate();
    return history;
}

}  // namespace quenby
