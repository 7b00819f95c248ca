#pragma once

// Small builders for the active-work prompt tests: fixed identifiers and
// times, so prompts compare byte for byte.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/memory/store/MemoryResource.h"
#include "support/SourcePath.h"

namespace quenby::testing {

inline Timestamp at(int64_t seconds) { return Timestamp::fromWholeUnixSeconds(seconds); }

// 2026-03-02T09:00:00Z plus `seconds`.
inline Timestamp day(int64_t seconds) { return at(1772442000 + seconds); }

inline Uuid uuid(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *Uuid::parse(text);
}

inline MemoryResource memory(int n, Timestamp start, MemoryGranularity granularity = MemoryGranularity::tenMinutes,
                             std::string title = "Memory", std::string markdown = "",
                             std::string description = "Description") {
    MemoryResource::Fields f;
    f.id = uuid(n);
    f.windowStartedAt = start;
    f.windowEndedAt = start.addingSeconds(duration(granularity));
    f.createdAt = f.windowEndedAt;
    f.granularity = granularity;
    f.providerID = "fake";
    f.title = std::move(title);
    f.description = std::move(description);
    f.markdown = std::move(markdown);
    return MemoryResource(std::move(f));
}

inline MemoryResource with(const MemoryResource& m, void (*change)(MemoryResource::Fields&)) {
    MemoryResource::Fields f = m.fields();
    change(f);
    return MemoryResource(std::move(f));
}

inline ActiveWorkItem item(std::string key, std::string title, std::vector<Uuid> cited = {}) {
    ActiveWorkItem i;
    i.id = uuid(500);
    i.stableKey = std::move(key);
    i.title = std::move(title);
    i.currentMilestone = "进展";
    i.lastMeaningfulActivityAt = day(0);
    i.confidence = 0.8;
    for (const Uuid& id : cited)
        i.evidence.push_back(ActiveWorkEvidence::make(id, "/m.md", day(0), day(600), "t", "d", {}, 1));
    return i;
}

inline ActiveWorkSnapshot snapshot(std::vector<ActiveWorkItem> items,
                                   std::optional<ActiveWorkInferenceCoverage> coverage = std::nullopt) {
    return ActiveWorkSnapshot::make(ActiveWorkSnapshot::currentSchemaVersion, day(3600), "fake", {}, day(3000),
                                    std::move(items), std::nullopt, std::move(coverage));
}

// The stored golden text; rewritten from `actual` when QUENBY_UPDATE_GOLDEN is set.
inline std::string golden(const std::string& name, const std::string& actual) {
    const auto path = fixture("activework-prompt") / name;
    if (std::getenv("QUENBY_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << actual;
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace quenby::testing
