#pragma once

// Which of the user's stored decisions a prompt block of bounded size lists:
// first those about items the prompt's previous snapshot shows, then the most
// recent others; the oldest are left out first. Leaving a decision out of the
// prompt never lifts it: every reply is reconciled against all stored
// decisions. Pure; thread-safe.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct ActiveWorkDecisionBudget {
    struct Entry {
        std::string key;       // the stable key decided on
        Timestamp decidedAt;   // when
        int64_t characters;    // what listing it costs, separator included
    };

    // For each entry, whether it is listed: taken in the order above (equal
    // times in input order) while their characters stay within `budget`; the
    // first that does not fit ends the list, so no older entry takes its place.
    static std::vector<bool> listed(const std::vector<Entry>& entries, const std::set<std::string>& shownKeys,
                                    int64_t budget);
};

}  // namespace quenby
