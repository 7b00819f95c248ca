#include "QuenbyApp/period/WorkReviewFormat.h"

#include "QuenbyCore/activework/model/ActiveWorkItemStatus.h"

namespace quenby::app {

std::string WorkReviewFormat::status(const ActiveWorkHistory::Item& item) {
    if (item.status == "completed") return "已完成";
    if (auto status = ActiveWorkItemStatusFromRaw(item.status)) return displayName(*status);
    return "已记录";
}

}  // namespace quenby::app
