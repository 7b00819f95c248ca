#include "AmbrelKit/radar/WorkOrganizationPresentation.h"

#include <algorithm>

namespace ambrel {

using quenby::ActiveWorkItem;
using quenby::ActiveWorkOrganizationAction;
using Kind = quenby::ActiveWorkOrganizationAction::Kind;
using ProposalAction = quenby::ActiveWorkOrganizationProposalAction;
using GroupingKind = quenby::ActiveWorkGroupingKind;

std::vector<ActiveWorkItem> WorkOrganizationPresentation::reviews(const std::vector<ActiveWorkItem>& items) {
    std::vector<ActiveWorkItem> out;
    for (const auto& item : items) {
        if (item.organizationProposal) out.push_back(item);
    }
    return out;
}

std::vector<WorkOrganizationReceipt> WorkOrganizationPresentation::receipts(const std::vector<ActiveWorkItem>& items) {
    std::vector<WorkOrganizationReceipt> out;
    for (const auto& item : items) {
        std::optional<WorkOrganizationReceipt> receipt;
        if (const auto& a = item.attention; a && a->origin != quenby::ActiveWorkAttentionOrigin::user) {
            receipt = WorkOrganizationReceipt{item, a->reason, a->decidedAt, a->proof,
                                              a->isShelved ? Kind::follow : Kind::shelve};
        }
        if (const auto& g = item.grouping; g && !g->isUserDecision && g->parentKey) {
            if (!receipt || g->decidedAt > receipt->date) {
                receipt = WorkOrganizationReceipt{item, g->reason, g->decidedAt, g->proof, Kind::separate};
            }
        }
        if (receipt) out.push_back(std::move(*receipt));
    }
    std::ranges::stable_sort(out, [](const auto& a, const auto& b) { return a.date > b.date; });
    return out;
}

std::vector<ActiveWorkOrganizationAction> WorkOrganizationPresentation::reviewActions(
    const std::vector<ActiveWorkItem>& items, bool accept) {
    std::vector<ActiveWorkOrganizationAction> actions;
    for (const auto& item : items) {
        if (!item.organizationProposal) continue;
        const auto& p = *item.organizationProposal;
        switch (p.action) {
            case ProposalAction::duplicate:
            case ProposalAction::step: {
                const auto grouping = p.action == ProposalAction::duplicate ? GroupingKind::duplicate : GroupingKind::step;
                if (accept) {
                    actions.emplace_back(item.stableKey, Kind::group, p.targetKey, grouping, p.reason, std::nullopt,
                                         p.proof, std::nullopt);
                } else {
                    actions.emplace_back(item.stableKey, Kind::separate, p.targetKey, grouping, "你选择保留为独立事项",
                                         std::nullopt, std::nullopt, std::nullopt);
                }
                break;
            }
            case ProposalAction::shelve:
            case ProposalAction::resume:
                if (accept) {
                    actions.emplace_back(item.stableKey, p.action == ProposalAction::shelve ? Kind::shelve : Kind::follow,
                                         std::nullopt, GroupingKind::step, p.reason, p.resumeWhen, p.proof,
                                         std::nullopt);
                } else {
                    actions.emplace_back(item.stableKey, item.isShelved() ? Kind::shelve : Kind::follow, std::nullopt,
                                         GroupingKind::step, "你选择保留当前关注状态",
                                         item.attention ? item.attention->resumeWhen : std::nullopt, std::nullopt,
                                         std::nullopt);
                }
                break;
        }
    }
    return actions;
}

ActiveWorkOrganizationAction WorkOrganizationPresentation::reversalAction(const WorkOrganizationReceipt& receipt) {
    return ActiveWorkOrganizationAction(receipt.item.stableKey, receipt.reversal, std::nullopt, GroupingKind::step,
                                        "你撤回了这次自动整理", std::nullopt, std::nullopt, std::nullopt);
}

std::string WorkOrganizationPresentation::reviewTitle(size_t count) {
    return "整理建议（" + std::to_string(count) + "）";
}

std::string WorkOrganizationPresentation::receiptsTitle(size_t count) {
    return "自动整理记录（" + std::to_string(count) + "）";
}

std::optional<std::string> WorkOrganizationPresentation::targetLine(const ActiveWorkItem& item,
                                                                    const std::vector<ActiveWorkItem>& items) {
    if (!item.organizationProposal || !item.organizationProposal->targetKey) return std::nullopt;
    const auto& key = *item.organizationProposal->targetKey;
    const auto found = std::ranges::find_if(items, [&](const ActiveWorkItem& each) { return each.stableKey == key; });
    if (found == items.end()) return std::nullopt;
    return "归入：" + found->title;
}

}  // namespace ambrel
