#pragma once

// The short state of a work item linked to a reviewed piece of work, as the
// work review's rows and the activity detail show it.

#include <string>

#include "QuenbyCore/activework/store/ActiveWorkHistory.h"

namespace quenby::app {

struct WorkReviewFormat {
    // "已完成", "推进中" (also to resume and paused), "等待外部", "有风险",
    // "已搁置"; "已记录" for a status this version does not know.
    static std::string status(const ActiveWorkHistory::Item& item);
};

}  // namespace quenby::app
