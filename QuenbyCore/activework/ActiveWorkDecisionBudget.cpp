#include "QuenbyCore/activework/ActiveWorkDecisionBudget.h"

#include <algorithm>
#include <numeric>

namespace quenby {

std::vector<bool> ActiveWorkDecisionBudget::listed(const std::vector<Entry>& entries,
                                                   const std::set<std::string>& shownKeys, int64_t budget) {
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const bool aShown = shownKeys.contains(entries[a].key);
        const bool bShown = shownKeys.contains(entries[b].key);
        if (aShown != bShown) return aShown;
        return entries[b].decidedAt < entries[a].decidedAt;
    });
    std::vector<bool> out(entries.size(), false);
    int64_t used = 0;
    for (size_t index : order) {
        if (used + entries[index].characters > budget) break;
        used += entries[index].characters;
        out[index] = true;
    }
    return out;
}

}  // namespace quenby
