#pragma once

// The user's organisation decisions as they travel from the panel to the
// active-work store, the record of what a batch changed (enough to undo it),
// and the refusal particular to organisation. In memory only, never stored.

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/AmbrelPresentationState.h"

namespace quenby {

class ActiveWorkOrganizationAction {
public:
    enum class Kind { shelve, follow, group, separate };

    ActiveWorkOrganizationAction(std::string itemKey, Kind kind, std::optional<std::string> targetKey,
                                 ActiveWorkGrouping::Kind groupingKind, std::string reason,
                                 std::optional<std::string> resumeWhen, std::optional<ActiveWorkDecisionProof> proof,
                                 std::optional<ActiveWorkItemStatus> status)
        : itemKey_(std::move(itemKey)),
          kind_(kind),
          targetKey_(std::move(targetKey)),
          groupingKind_(groupingKind),
          reason_(std::move(reason)),
          resumeWhen_(std::move(resumeWhen)),
          proof_(std::move(proof)),
          status_(status) {}

    const std::string& itemKey() const { return itemKey_; }
    Kind kind() const { return kind_; }
    const std::optional<std::string>& targetKey() const { return targetKey_; }  // for `group` only
    ActiveWorkGrouping::Kind groupingKind() const { return groupingKind_; }
    const std::string& reason() const { return reason_; }
    const std::optional<std::string>& resumeWhen() const { return resumeWhen_; }  // stored by `shelve` only
    const std::optional<ActiveWorkDecisionProof>& proof() const { return proof_; }
    // A correction recorded with the decision; `shelved` records none.
    const std::optional<ActiveWorkItemStatus>& status() const { return status_; }

    friend bool operator==(const ActiveWorkOrganizationAction&, const ActiveWorkOrganizationAction&) = default;

private:
    std::string itemKey_;
    Kind kind_;
    std::optional<std::string> targetKey_;
    ActiveWorkGrouping::Kind groupingKind_;
    std::string reason_;
    std::optional<std::string> resumeWhen_;
    std::optional<ActiveWorkDecisionProof> proof_;
    std::optional<ActiveWorkItemStatus> status_;
};

// Every map is keyed by stable key.
struct ActiveWorkOrganizationFeedbackChange {
    std::map<std::string, ActiveWorkAttention> beforeAttention;  // projected, or a neutral placeholder
    std::map<std::string, ActiveWorkGrouping> beforeGrouping;
    std::map<std::string, ActiveWorkAttention> afterAttention;
    std::map<std::string, ActiveWorkGrouping> afterGrouping;
    std::set<std::string> changedStatusKeys;
    std::map<std::string, ActiveWorkItemStatusCorrection> beforeStatus;  // keys without one are absent
    std::map<std::string, ActiveWorkItemStatusCorrection> afterStatus;

    friend bool operator==(const ActiveWorkOrganizationFeedbackChange&,
                           const ActiveWorkOrganizationFeedbackChange&) = default;
};

class ActiveWorkOrganizationFeedbackError : public std::runtime_error {
public:
    enum class Code { independentCommitment };

    explicit ActiveWorkOrganizationFeedbackError(Code code = Code::independentCommitment)
        : std::runtime_error(describe(code)), code_(code) {}

    Code code() const { return code_; }
    std::string errorDescription() const { return what(); }
    static std::string describe(Code) { return "这件事仍有独立的风险、期限或承诺，请先核对，暂时保留为独立事项。"; }

    friend bool operator==(const ActiveWorkOrganizationFeedbackError&, const ActiveWorkOrganizationFeedbackError&) {
        return true;
    }

private:
    Code code_;
};

// The in-memory half of the store's organisation feedback: checks a batch
// against the stored items and records it in a presentation state, all or
// nothing. The store loads and writes the files around it.
struct ActiveWorkOrganizationFeedback {
    // The reason of the neutral decisions an undo leaves behind.
    static constexpr const char* undoReason = "撤销整理";

    // Applies `actions` in order to `presentation` and returns the change
    // record. Returns nullopt, leaving `presentation` unchanged, when the list
    // no longer fits an action (the store's "changed since" refusal). Throws
    // ActiveWorkOrganizationFeedbackError, leaving it unchanged, when a `group`
    // would not hide the item under its lead.
    static std::optional<ActiveWorkOrganizationFeedbackChange> applying(
        const std::vector<ActiveWorkOrganizationAction>& actions, const std::vector<ActiveWorkItem>& storedItems,
        AmbrelPresentationState& presentation, Timestamp now);

    // Restores the state before `change`. False, leaving `presentation`
    // unchanged, when a decision of the batch has since been replaced.
    static bool undoing(const ActiveWorkOrganizationFeedbackChange& change, AmbrelPresentationState& presentation);
};

}  // namespace quenby
