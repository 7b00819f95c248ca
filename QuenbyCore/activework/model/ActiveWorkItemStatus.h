#pragma once

// The lifecycle status of a work item. toResume and paused are accepted when
// read and count as progressing; shelved comes only from an attention decision.

#include <array>
#include <string>

#include "QuenbyCore/foundation/Json.h"

namespace quenby {

enum class ActiveWorkItemStatus { progressing, waiting, atRisk, toResume, paused, shelved };
QUENBY_JSON_ENUM(ActiveWorkItemStatus, {{ActiveWorkItemStatus::progressing, "progressing"},
                                        {ActiveWorkItemStatus::waiting, "waiting"},
                                        {ActiveWorkItemStatus::atRisk, "at_risk"},
                                        {ActiveWorkItemStatus::toResume, "to_resume"},
                                        {ActiveWorkItemStatus::paused, "paused"},
                                        {ActiveWorkItemStatus::shelved, "shelved"}})

// The status a reader treats the value as (toResume and paused: progressing).
ActiveWorkItemStatus canonical(ActiveWorkItemStatus status);
// "推进中", "等待外部", "有风险" or "已搁置", of the canonical status.
std::string displayName(ActiveWorkItemStatus status);
// The statuses a user can pick, in picker order.
inline constexpr std::array<ActiveWorkItemStatus, 4> selectableActiveWorkItemStatuses{
    ActiveWorkItemStatus::progressing, ActiveWorkItemStatus::waiting, ActiveWorkItemStatus::shelved,
    ActiveWorkItemStatus::atRisk};

}  // namespace quenby
