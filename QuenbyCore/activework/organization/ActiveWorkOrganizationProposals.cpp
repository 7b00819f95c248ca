#include <algorithm>
#include <cmath>
#include <set>

#include "QuenbyCore/activework/ActiveWorkQuotationPolicy.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationRules.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

using Action = ActiveWorkOrganizationProposal::Action;

// The revision word for a goal established or revised in the same reply.
constexpr std::string_view newRevisionWord = "new";

bool cites(const ActiveWorkItem& item, const Uuid& memoryID) {
    return std::any_of(item.evidence.begin(), item.evidence.end(),
                       [&](const ActiveWorkEvidence& e) { return e.memoryID == memoryID; });
}

bool isGrouped(const ActiveWorkItem& item) {
    return item.grouping && item.grouping->parentKey;
}

// Whether a candidate's revision text names the item's goal (the item has one).
bool matchesRevision(const std::optional<std::string>& text, const ActiveWorkItem& item,
                     const std::vector<ActiveWorkItem>& previous) {
    if (!text) return false;
    const std::string current = item.goal->revision();
    if (*text == current) return true;
    if (*text != newRevisionWord) return false;
    const ActiveWorkItem* before = ActiveWorkOrganizationRules::firstWithKey(previous, item.stableKey);
    const std::optional<std::string> previousRevision =
        before && before->goal ? std::optional(before->goal->revision()) : std::nullopt;
    return previousRevision != current;
}

}  // namespace

std::vector<ActiveWorkItem> ActiveWorkOrganizationPolicy::attaching(
    const std::vector<ActiveWorkOrganizationCandidate>& candidates, std::vector<ActiveWorkItem> items,
    const std::vector<MemoryResource>& memories, Timestamp now, const std::optional<std::string>& suppliedPrompt,
    const std::vector<ActiveWorkItem>& previous) {
    std::set<std::string> seen;
    for (const ActiveWorkOrganizationCandidate& candidate : candidates) {
        // Only the first entry of a source key is ever considered.
        if (!seen.insert(candidate.sourceKey).second) continue;
        if (!std::isfinite(candidate.confidence) || candidate.confidence < minimumProposalConfidence) continue;
        if (text::trimmed(candidate.reason).empty() || text::characterCount(candidate.reason) > maximumReasonCharacters)
            continue;
        ActiveWorkItem* source = ActiveWorkOrganizationRules::firstWithKey(items, candidate.sourceKey);
        if (!source) continue;
        const std::optional<ActiveWorkDecisionProof> proof =
            ActiveWorkQuotationPolicy::verify(candidate.memoryID, candidate.quote, memories, now);
        if (!proof) continue;

        std::optional<ActiveWorkGoalBinding> binding;
        if (candidate.action == Action::duplicate || candidate.action == Action::step) {
            if (!candidate.targetKey || *candidate.targetKey == source->stableKey) continue;
            const ActiveWorkItem* target = ActiveWorkOrganizationRules::firstWithKey(items, *candidate.targetKey);
            if (!target) continue;
            if (!ActiveWorkOrganizationProposal::allows(candidate.action, candidate.basis)) continue;
            if (source->goal && target->goal) {
                std::vector<ActiveWorkDecisionProof> kept;
                const auto& additional = candidate.additionalSources;
                const size_t given = additional ? additional->size() : 0;
                if (additional) {
                    for (const ActiveWorkGoalCandidate::Source& extra : *additional) {
                        auto extraProof = ActiveWorkQuotationPolicy::verify(extra.memoryID, extra.quote, memories, now);
                        if (extraProof &&
                            (cites(*source, extraProof->memoryID) || cites(*target, extraProof->memoryID)) &&
                            ActiveWorkQuotationPolicy::wasSupplied(extraProof->quote, suppliedPrompt,
                                                                   extraProof->memoryID)) {
                            kept.push_back(std::move(*extraProof));
                        }
                    }
                }
                if (!matchesRevision(candidate.sourceGoalRevision, *source, previous) ||
                    !matchesRevision(candidate.targetGoalRevision, *target, previous))
                    continue;
                if (!ActiveWorkQuotationPolicy::wasSupplied(proof->quote, suppliedPrompt, proof->memoryID)) continue;
                if (given > maximumAdditionalSources || kept.size() != given) continue;
                if (candidate.action == Action::step) {
                    const auto criteria = static_cast<int64_t>(target->goal->definition.completionCriteria.size());
                    if (!candidate.targetCriterion || *candidate.targetCriterion < 0 ||
                        *candidate.targetCriterion >= criteria)
                        continue;
                }
                binding = ActiveWorkGoalBinding{source->goal->revision(), target->goal->revision(),
                                                candidate.targetCriterion, std::move(kept)};
            }
        } else if (!ActiveWorkOrganizationProposal::allows(candidate.action, candidate.basis)) {
            continue;
        }

        if (!cites(*source, proof->memoryID)) continue;
        const Timestamp evidenceEnd = proof->endedAt;
        if (source->organizationProposal && evidenceEnd < source->organizationProposal->proof.endedAt) continue;
        if (source->attention && !(evidenceEnd > source->attention->decidedAt)) continue;
        if (source->grouping && !(evidenceEnd > source->grouping->decidedAt)) continue;

        source->organizationProposal = ActiveWorkOrganizationProposal{.action = candidate.action,
                                                                      .targetKey = candidate.targetKey,
                                                                      .basis = candidate.basis,
                                                                      .reason = candidate.reason,
                                                                      .resumeWhen = candidate.resumeWhen,
                                                                      .confidence = std::min(candidate.confidence, 1.0),
                                                                      .proof = *proof,
                                                                      .goalBinding = std::move(binding)};
    }
    return items;
}

bool ActiveWorkOrganizationPolicy::canGroup(const ActiveWorkItem& source, const ActiveWorkItem& target,
                                            const ActiveWorkOrganizationProposal& proposal) {
    if (source.stableKey == target.stableKey) return false;
    if (isGrouped(source) || isGrouped(target)) return false;
    if (source.isShelved() || target.isShelved()) return false;
    if (source.status == ActiveWorkItemStatus::atRisk || target.status == ActiveWorkItemStatus::atRisk) return false;
    if (source.dueAt && (!target.dueAt || *target.dueAt != *source.dueAt)) return false;
    if (source.commitmentParty && (!target.commitmentParty || *target.commitmentParty != *source.commitmentParty))
        return false;
    return (proposal.action == Action::duplicate || proposal.action == Action::step) &&
           ActiveWorkOrganizationProposal::allows(proposal.action, proposal.basis);
}

}  // namespace quenby
