#include "QuenbyCore/activework/model/ActiveWorkItemStatus.h"

namespace quenby {

ActiveWorkItemStatus canonical(ActiveWorkItemStatus status) {
    switch (status) {
        case ActiveWorkItemStatus::toResume:
        case ActiveWorkItemStatus::paused: return ActiveWorkItemStatus::progressing;
        default: return status;
    }
}

std::string displayName(ActiveWorkItemStatus status) {
    switch (canonical(status)) {
        case ActiveWorkItemStatus::waiting: return "等待外部";
        case ActiveWorkItemStatus::atRisk: return "有风险";
        case ActiveWorkItemStatus::shelved: return "已搁置";
        default: return "推进中";
    }
}

}  // namespace quenby
