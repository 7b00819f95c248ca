#pragma once

// Folds every group of work items sharing a stable key into one item, field by
// field, and reports which item now stands for each input key and identifier.
// A snapshot never holds two items of one key. Pure functions.

#include <map>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"

namespace quenby {

struct ActiveWorkDuplicatePolicy {
    struct Resolution {
        std::vector<ActiveWorkItem> items;  // one per key, in order of first occurrence
        std::map<std::string, std::string> stableKeyAliases;
        std::map<Uuid, Uuid> itemIDAliases;

        friend bool operator==(const Resolution&, const Resolution&) = default;
    };

    // Two items are duplicates exactly when their stable keys are equal.
    static Resolution collapse(const std::vector<ActiveWorkItem>& items);
    // The snapshot itself when no key repeats; else with folded items, unique
    // source memories and the suggestion pointing at the surviving items.
    static ActiveWorkSnapshot collapse(const ActiveWorkSnapshot& snapshot);

    // Which of two items with one key is kept: `a` the one already kept.
    static const ActiveWorkItem& preferred(const ActiveWorkItem& a, const ActiveWorkItem& b);
    static ActiveWorkItem merge(const ActiveWorkItem& a, const ActiveWorkItem& b);
};

}  // namespace quenby
