#pragma once

// Small builders for the active-work policy tests.

#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby::testing {

inline Timestamp at(int64_t seconds) { return Timestamp::fromWholeUnixSeconds(seconds); }

inline MemoryResource memory(std::string description, std::string markdown, int64_t start = 1000,
                             int64_t end = 1600, Uuid id = Uuid::random()) {
    MemoryResource::Fields f;
    f.id = id;
    f.createdAt = at(end);
    f.windowStartedAt = at(start);
    f.windowEndedAt = at(end);
    f.providerID = "local";
    f.title = "memory";
    f.description = std::move(description);
    f.markdown = std::move(markdown);
    return MemoryResource(std::move(f));
}

inline ActiveWorkEvidence cites(const Uuid& memoryID, int64_t start = 1000, int64_t end = 1600) {
    return ActiveWorkEvidence::make(memoryID, "/m.md", at(start), at(end), "t", "d", {}, 1);
}

inline ActiveWorkItem item(std::string key, int64_t activity = 5000, std::vector<ActiveWorkEvidence> evidence = {}) {
    ActiveWorkItem i;
    i.id = Uuid::random();
    i.stableKey = key;
    i.title = "Title " + key;
    i.currentMilestone = "m";
    i.lastMeaningfulActivityAt = at(activity);
    i.confidence = 0.5;
    i.evidence = std::move(evidence);
    return i;
}

inline ActiveWorkSnapshot snapshot(std::vector<ActiveWorkItem> items, int64_t generated = 9000) {
    return ActiveWorkSnapshot::make(ActiveWorkSnapshot::currentSchemaVersion, at(generated), "local", {}, at(8000),
                                    std::move(items));
}

inline AmbrelSuggestion suggestion(std::vector<Uuid> related) {
    return AmbrelSuggestion::make(Uuid::random(), at(9000), AmbrelSuggestionKind::nextStep, "t", "m", "r",
                                  std::move(related), {});
}

inline ActiveWorkItemDisposition disposition(const ActiveWorkItem& i, ActiveWorkItemDispositionKind kind,
                                             int64_t created, int64_t cutoff) {
    ActiveWorkItemDisposition d;
    d.stableKey = i.stableKey;
    d.itemID = i.id;
    d.title = i.title;
    d.kind = kind;
    d.createdAt = at(created);
    d.evidenceCutoffAt = at(cutoff);
    return d;
}

inline ActiveWorkItemStatusCorrection correction(const ActiveWorkItem& i, ActiveWorkItemStatus status,
                                                 int64_t created, int64_t cutoff) {
    ActiveWorkItemStatusCorrection c;
    c.stableKey = i.stableKey;
    c.itemID = i.id;
    c.title = i.title;
    c.status = status;
    c.createdAt = at(created);
    c.evidenceCutoffAt = at(cutoff);
    return c;
}

inline ActiveWorkStateEvidence stateEvidence(ActiveWorkStateEvidenceKind kind, const Uuid& memoryID, int64_t start,
                                             int64_t end) {
    ActiveWorkStateEvidence e;
    e.kind = kind;
    e.memoryID = memoryID;
    e.quote = "paragraph";
    e.windowStartedAt = at(start);
    e.windowEndedAt = at(end);
    return e;
}

}  // namespace quenby::testing
