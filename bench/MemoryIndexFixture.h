#pragma once

// The memory index of a benchmark fixture: a six-hour rollup over the
// ten-minute memories of each window, and the index file in store order, as
// the memory store writes it.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "PlainFile.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/memory/store/MemoryResource.h"
#include "QuenbyCore/memory/worker/MemorySchedule.h"

namespace quenby::bench {

// Adds, for each six-hour window holding one of `memories` (all ten-minute
// ones), a rollup citing every one of them, with `body()` as its Markdown.
inline void addSixHourRollups(std::vector<MemoryResource>& memories, const std::function<std::string()>& body) {
    std::map<int64_t, std::vector<size_t>> groups;
    for (size_t i = 0; i < memories.size(); ++i)
        groups[MemorySchedule::startKey(
                   MemorySchedule::window(memories[i].windowStartedAt(), MemoryGranularity::sixHours))]
            .push_back(i);
    for (const auto& [key, members] : groups) {
        const MemoryWindow w =
            MemorySchedule::window(memories[members.front()].windowStartedAt(), MemoryGranularity::sixHours);
        MemoryResource::Fields f;
        f.id = Uuid::random();
        f.createdAt = w.endedAt.addingSeconds(300);
        f.windowStartedAt = w.startedAt;
        f.windowEndedAt = w.endedAt;
        f.granularity = MemoryGranularity::sixHours;
        f.providerID = "fake";
        f.title = "六小时回顾";
        f.description = "Release notes and progress checks.";
        f.applications = {"org.gnome.TextEditor"};
        for (size_t i : members) f.sourceMemoryIDs.push_back(memories[i].id());
        f.markdown = body();
        memories.emplace_back(std::move(f));
    }
}

// Sorts `memories` into store order (latest start first, the longer window
// first at equal starts) and writes them as the index `file`; answers its size.
inline size_t writeMemoryIndex(const std::filesystem::path& file, std::vector<MemoryResource>& memories) {
    std::stable_sort(memories.begin(), memories.end(), [](const MemoryResource& a, const MemoryResource& b) {
        if (a.windowStartedAt() != b.windowStartedAt()) return a.windowStartedAt() > b.windowStartedAt();
        return duration(a.granularity()) > duration(b.granularity());
    });
    Json index = Json::array();
    for (const auto& m : memories) index.push_back(memoryResourceToJSON(m));
    const std::string bytes = encodePretty(index);
    writePlainFile(file, bytes);
    return bytes.size();
}

}  // namespace quenby::bench
