#pragma once

// The radar's two organisation sections as data: the agent's proposals that
// wait for the user's judgement with the actions adopting or declining them
// make, and the changes the system made on its own with the action that
// reverses each. Pure.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationAction.h"
#include "QuenbyCore/foundation/StoredDate.h"

namespace ambrel {

// One organisation change made without the user.
struct WorkOrganizationReceipt {
    quenby::ActiveWorkItem item;
    std::string reason;
    quenby::StoredDate date;
    std::optional<quenby::ActiveWorkDecisionProof> proof;
    quenby::ActiveWorkOrganizationAction::Kind reversal = quenby::ActiveWorkOrganizationAction::Kind::follow;

    const std::string& id() const { return item.stableKey; }
    friend bool operator==(const WorkOrganizationReceipt&, const WorkOrganizationReceipt&) = default;
};

struct WorkOrganizationPresentation {
    static constexpr const char* reviewHint = "有些关系还需要你判断";
    static constexpr const char* acceptAllTitle = "全部采用";
    static constexpr const char* keepTitle = "保留现状";
    static constexpr const char* acceptTitle = "采用";
    static constexpr const char* proofTitle = "判断依据";
    static constexpr const char* reverseTitle = "撤回这次整理";

    // The items carrying a proposal, in order.
    static std::vector<quenby::ActiveWorkItem> reviews(const std::vector<quenby::ActiveWorkItem>& items);
    // At most one receipt per item (the later of its automatic attention and
    // grouping; attention on equal dates), newest first, stable.
    static std::vector<WorkOrganizationReceipt> receipts(const std::vector<quenby::ActiveWorkItem>& items);

    // One action per item with a proposal, adopting it or keeping the current
    // state as the user's decision; items without one are skipped.
    static std::vector<quenby::ActiveWorkOrganizationAction> reviewActions(
        const std::vector<quenby::ActiveWorkItem>& items, bool accept);
    static quenby::ActiveWorkOrganizationAction reversalAction(const WorkOrganizationReceipt& receipt);

    // "整理建议（2）" and "自动整理记录（2）".
    static std::string reviewTitle(size_t count);
    static std::string receiptsTitle(size_t count);
    // "归入：" and the target's title, when the target is among `items`.
    static std::optional<std::string> targetLine(const quenby::ActiveWorkItem& item,
                                                  const std::vector<quenby::ActiveWorkItem>& items);
};

}  // namespace ambrel
