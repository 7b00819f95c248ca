#include "QuenbyCore/activework/organization/ActiveWorkGoalPolicy.h"

#include <algorithm>
#include <numeric>

#include "QuenbyCore/activework/ActiveWorkQuotationPolicy.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

// The revision word for a goal established or revised in the same reply.
constexpr std::string_view newRevisionWord = "new";

bool trimmedLengthWithin(const std::string& text, size_t least, size_t most) {
    const size_t length = text::characterCount(text::trimmed(text));
    return length >= least && length <= most;
}

std::optional<ActiveWorkGoal::Definition::Basis> goalBasis(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    return ActiveWorkGoalBasisFromRaw(*raw);
}

bool withinLimits(const ActiveWorkGoalCandidate& c) {
    if (!trimmedLengthWithin(c.object, 2, 160) || !trimmedLengthWithin(c.outcome, 2, 400)) return false;
    if (c.completionCriteria.empty() || c.completionCriteria.size() > 6) return false;
    for (size_t i = 0; i < c.completionCriteria.size(); ++i) {
        if (!trimmedLengthWithin(c.completionCriteria[i], 2, 240)) return false;
        // Compared untrimmed: a trailing space makes a different criterion.
        for (size_t j = i + 1; j < c.completionCriteria.size(); ++j) {
            if (c.completionCriteria[i] == c.completionCriteria[j]) return false;
        }
    }
    return trimmedLengthWithin(*c.reason, 2, 400) && !c.sources.empty() && c.sources.size() <= 3;
}

const MemoryResource* memoryWithID(const std::vector<MemoryResource>& memories, const Uuid& id) {
    const auto found =
        std::find_if(memories.begin(), memories.end(), [&](const MemoryResource& m) { return m.id() == id; });
    return found == memories.end() ? nullptr : &*found;
}

}  // namespace

ActiveWorkGoalAssessment ActiveWorkGoalPolicy::assess(const std::optional<ActiveWorkGoalCandidate>& candidate,
                                                      const std::optional<ActiveWorkGoal>& previous,
                                                      const std::set<Uuid>& evidenceIDs,
                                                      const std::vector<MemoryResource>& memories,
                                                      const std::optional<std::string>& suppliedPrompt, Timestamp now) {
    if (!candidate) return {previous, false};
    const ActiveWorkGoalAssessment refused{previous, true};
    const ActiveWorkGoalCandidate& c = *candidate;
    if (!c.reason) return refused;
    const auto basis = goalBasis(c.basis);
    if (!basis) return refused;
    if (previous) {
        if ((c.action != "amend" && c.action != "correct") || c.baseRevision != previous->revision()) return refused;
    } else if (c.action != "establish" || c.baseRevision) {
        return refused;
    }
    if (!withinLimits(c)) return refused;

    std::vector<ActiveWorkDecisionProof> proofs;
    for (const ActiveWorkGoalCandidate::Source& source : c.sources) {
        auto proof = ActiveWorkQuotationPolicy::verify(source.memoryID, source.quote, memories, now);
        // A goal rests only on memories the item cites and that were in the prompt sent.
        if (!proof || !evidenceIDs.contains(proof->memoryID) ||
            !ActiveWorkQuotationPolicy::wasSupplied(proof->quote, suppliedPrompt, proof->memoryID))
            return refused;
        const bool repeated = std::any_of(proofs.begin(), proofs.end(), [&](const ActiveWorkDecisionProof& p) {
            return p.memoryID == proof->memoryID && p.quote == proof->quote;
        });
        if (repeated) return refused;
        proofs.push_back(std::move(*proof));
    }

    ActiveWorkGoal::Definition definition{c.object, c.outcome, c.completionCriteria, c.kind, std::move(proofs), basis};
    if (!previous) return {ActiveWorkGoal{std::move(definition), {}, *c.reason}, false};

    const ActiveWorkGoal::Definition& before = previous->definition;
    if (c.action == "amend") {
        // An amendment needs evidence newer than every source it replaces.
        std::optional<Timestamp> latest;
        for (const ActiveWorkDecisionProof& source : before.sources) {
            if (!latest || source.endedAt > *latest) latest = source.endedAt;
        }
        const bool newer =
            !latest || std::any_of(definition.sources.begin(), definition.sources.end(),
                                   [&](const ActiveWorkDecisionProof& p) { return p.endedAt > *latest; });
        if (!newer) return refused;
    } else {
        // A correction is proved by the sources of the definition it replaces, supplied again and cited.
        for (const ActiveWorkDecisionProof& source : before.sources) {
            if (!memoryWithID(memories, source.memoryID) || !evidenceIDs.contains(source.memoryID)) return refused;
        }
    }
    if (definition == before) return {previous, false};
    ActiveWorkGoal changed{std::move(definition), previous->history, *c.reason};
    changed.history.push_back(before);
    return {std::move(changed), false};
}

std::optional<ActiveWorkGoalCompletion> ActiveWorkGoalPolicy::completion(
    const std::optional<ActiveWorkGoalCompletionCandidate>& candidate, const std::optional<ActiveWorkGoal>& goal,
    const std::optional<ActiveWorkGoal>& priorGoal, const std::set<Uuid>& evidenceIDs,
    const std::vector<MemoryResource>& memories) {
    if (!candidate || !goal) return std::nullopt;
    const ActiveWorkGoalCompletionCandidate& c = *candidate;
    const std::string revision = goal->revision();
    const bool changedInReply = !priorGoal || priorGoal->revision() != revision;
    if (c.goalRevision != revision && !(c.goalRevision == newRevisionWord && changedInReply)) return std::nullopt;
    if (!c.remainingCriteria.empty()) return std::nullopt;

    std::vector<int64_t> sorted = c.satisfiedCriteria;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int64_t> every(goal->definition.completionCriteria.size());
    std::iota(every.begin(), every.end(), 0);
    if (sorted != every) return std::nullopt;
    if (!trimmedLengthWithin(c.deliveredOutcome, 2, 600)) return std::nullopt;

    std::vector<Uuid> reviewed;
    for (const std::string& text : c.reviewedMemoryIDs) {
        const std::optional<Uuid> id = Uuid::parse(text);
        if (!id || std::find(reviewed.begin(), reviewed.end(), *id) != reviewed.end() || !memoryWithID(memories, *id) ||
            !evidenceIDs.contains(*id))
            return std::nullopt;
        reviewed.push_back(*id);
    }
    return ActiveWorkGoalCompletion{revision, c.satisfiedCriteria, {}, c.deliveredOutcome, std::move(reviewed)};
}

bool ActiveWorkGoalPolicy::permitsCompletion(const std::optional<ActiveWorkStateEvidence>& proof,
                                             const std::optional<ActiveWorkGoal>& goal, const ActiveWorkItem& previous,
                                             const std::vector<MemoryResource>& memories) {
    if (!proof || proof->kind == ActiveWorkStateEvidence::Kind::reopened) return false;
    const Timestamp claimEnd = proof->windowEndedAt;
    if (goal) {
        if (!proof->goalCompletion || proof->goalCompletion->goalRevision != goal->revision()) return false;
        for (const ActiveWorkDecisionProof& source : goal->definition.sources) {
            if (claimEnd < source.endedAt) return false;
        }
    }
    if (!(claimEnd < previous.lastMeaningfulActivityAt)) return true;

    // The result precedes the item's last activity: accepted only when every
    // later source is a reviewed six-hour summary that includes the result.
    if (!proof->goalCompletion || !goal || memories.empty()) return false;
    const MemoryResource* claimed = memoryWithID(memories, proof->memoryID);
    if (!claimed) return false;
    std::vector<const ActiveWorkEvidence*> later;
    for (const ActiveWorkEvidence& evidence : previous.evidence) {
        if (evidence.windowEndedAt > claimEnd) later.push_back(&evidence);
    }
    if (later.empty()) return false;
    Timestamp latestEnd = later.front()->windowEndedAt;
    for (const ActiveWorkEvidence* evidence : later)
        latestEnd = std::max<Timestamp>(latestEnd, evidence->windowEndedAt);
    if (latestEnd != previous.lastMeaningfulActivityAt) return false;
    const std::vector<Uuid>& reviewed = proof->goalCompletion->reviewedMemoryIDs;
    for (const ActiveWorkEvidence* evidence : later) {
        if (std::find(reviewed.begin(), reviewed.end(), evidence->memoryID) == reviewed.end()) return false;
    }
    for (const ActiveWorkEvidence* evidence : later) {
        const MemoryResource* summary = memoryWithID(memories, evidence->memoryID);
        if (!summary || summary->granularity() != MemoryGranularity::sixHours ||
            summary->windowStartedAt() > claimed->windowStartedAt() ||
            summary->windowEndedAt() < claimed->windowEndedAt())
            return false;
        const std::vector<Uuid>& sources = summary->sourceMemoryIDs();
        if (std::find(sources.begin(), sources.end(), claimed->id()) == sources.end()) return false;
    }
    return true;
}

}  // namespace quenby
