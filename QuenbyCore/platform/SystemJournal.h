#pragma once

// The system's log as a reader sees it: entries picked by exact field matches,
// in time order, with the fields asked for. Interface only; the Linux
// implementation reads the systemd journal.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

// One entry as read: when it was written and the values of the fields asked
// for, in the order asked (none where the entry lacks the field).
struct SystemJournalEntry {
    Timestamp time;
    std::vector<std::optional<std::string>> values;
};

class SystemJournal {
public:
    virtual ~SystemJournal() = default;
    // Calls `visit` for each entry that matches every "FIELD=value" of
    // `matches`, from `since` on (from the start when none), in time order.
    // Returns false, having visited nothing, when the journal cannot be
    // opened. Throws std::runtime_error when a match is refused, and passes on
    // what `visit` throws. Blocking file work: call off the main thread.
    virtual bool read(const std::vector<std::string>& matches, std::optional<Timestamp> since,
                      const std::vector<std::string>& fields,
                      const std::function<void(const SystemJournalEntry&)>& visit) const = 0;
};

}  // namespace quenby
