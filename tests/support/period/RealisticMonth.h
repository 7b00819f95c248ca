#pragma once

// A month of saved work, written in the stores' own file formats under a data
// root, for the tests and benchmarks of the day and week review: forty items
// whose history runs thirty days (created, progress, waiting, resumed,
// completed, reopened, removed, updated, two gaps with their baselines), the
// current snapshot and presentation that history ends in, usage day files of
// five-second sampling over twenty-five applications, and the month's work
// review as a value. The same seed writes the same month.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QuenbyCore/activework/review/WorkActivityReview.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::testing {

struct RealisticMonth {
    // The active-work files ("ambrel") and the usage day files
    // ("event-stream/activity-usage") under the data root.
    std::filesystem::path activeWorkRoot;
    std::filesystem::path usageRoot;
    std::vector<std::filesystem::path> usageDayFiles;

    Timestamp now;
    // Midnight 30 calendar days before `now`'s day; the history starts that morning.
    Timestamp start;
    std::string timeZoneID;

    // Not written anywhere: the review reader is not part of the month.
    WorkActivityReview review;

    size_t itemCount = 0;         // items the history ever knew
    size_t currentItemCount = 0;  // items of the current list (removed ones are gone)
    size_t eventCount = 0;
    size_t gapCount = 0;
    size_t usageDayCount = 0;     // local days with usage
    size_t applicationCount = 0;  // applications with foreground time

    // Writes the month ending at `now` into `dataRoot` (created when missing;
    // files already there are replaced). Days are read in `timeZoneID`.
    static RealisticMonth write(const std::filesystem::path& dataRoot, Timestamp now, const std::string& timeZoneID,
                                uint32_t seed = 1);
};

}  // namespace quenby::testing
