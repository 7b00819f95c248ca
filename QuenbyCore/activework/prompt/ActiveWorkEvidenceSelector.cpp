#include "QuenbyCore/activework/prompt/ActiveWorkEvidenceSelector.h"

#include <algorithm>
#include <set>

#include "QuenbyCore/activework/ActiveWorkEvidenceExcerpt.h"

namespace quenby {
namespace {

std::vector<MemoryResource> newestFirst(const std::vector<const MemoryResource*>& recent, MemoryGranularity granularity) {
    std::vector<MemoryResource> out;
    for (const MemoryResource* m : recent)
        if (m->granularity() == granularity) out.push_back(*m);
    std::stable_sort(out.begin(), out.end(), [](const MemoryResource& a, const MemoryResource& b) {
        return a.windowEndedAt() > b.windowEndedAt();
    });
    return out;
}

}  // namespace

std::vector<MemoryResource> ActiveWorkEvidenceSelector::select(const std::vector<MemoryResource>& memories,
                                                               const std::vector<std::string>& contextTitles) {
    if (memories.empty()) return {};
    Timestamp newestEnd = memories.front().windowEndedAt();
    for (const MemoryResource& m : memories) newestEnd = std::max(newestEnd, m.windowEndedAt());
    const Timestamp since = newestEnd.addingSeconds(-lookback);
    std::vector<const MemoryResource*> recent;
    for (const MemoryResource& m : memories)
        if (m.windowEndedAt() >= since) recent.push_back(&m);

    std::vector<MemoryResource> sixHour = newestFirst(recent, MemoryGranularity::sixHours);
    const std::vector<MemoryResource> tenMinute = newestFirst(recent, MemoryGranularity::tenMinutes);
    if (sixHour.size() > maximumSixHourMemories)
        sixHour.erase(sixHour.begin() + static_cast<std::ptrdiff_t>(maximumSixHourMemories), sixHour.end());

    std::vector<MemoryResource> selected = std::move(sixHour);
    selected.insert(selected.end(), tenMinute.begin(),
                    tenMinute.begin() + static_cast<std::ptrdiff_t>(std::min(tenMinute.size(), maximumTenMinuteMemories)));
    std::set<Uuid> noted;
    for (const MemoryResource& m : selected) noted.insert(m.id());

    // Related memories come from all recent ten-minute memories, not only the kept ones.
    size_t added = 0;
    for (const auto& group : ActiveWorkEvidenceExcerpt::related(tenMinute, contextTitles)) {
        for (const MemoryResource& m : group) {
            if (added >= maximumRelatedMemories) break;
            if (noted.insert(m.id()).second) {
                selected.push_back(m);
                ++added;
            }
        }
    }

    std::stable_sort(selected.begin(), selected.end(), [](const MemoryResource& a, const MemoryResource& b) {
        if (a.windowStartedAt() != b.windowStartedAt()) return a.windowStartedAt() < b.windowStartedAt();
        return duration(a.granularity()) > duration(b.granularity());
    });
    return selected;
}

}  // namespace quenby
