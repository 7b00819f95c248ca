#include "QuenbyCore/activework/reply/ActiveWorkReplyReconciliation.h"

#include <algorithm>
#include <limits>
#include <set>

#include "QuenbyCore/activework/ActiveWorkCitedSourcePolicy.h"
#include "QuenbyCore/activework/ActiveWorkDispositionPolicy.h"
#include "QuenbyCore/activework/ActiveWorkQuotationPolicy.h"
#include "QuenbyCore/activework/ActiveWorkStateEvidencePolicy.h"
#include "QuenbyCore/activework/organization/ActiveWorkGoalPolicy.h"
#include "QuenbyCore/activework/reply/UniqueList.h"
#include "QuenbyCore/events/ObservationPolicy.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/worker/MemoryWorkActivityPolicy.h"

namespace quenby {
namespace {

using Parser = ActiveWorkResponseParser;

constexpr Timestamp distantPast = Timestamp::fromMicroseconds(std::numeric_limits<int64_t>::min());
constexpr double carryOverAge = 172'800;  // unmentioned items age out after two days without a context
constexpr double minimumConfidence = 0.4;
constexpr double stateEvidenceConfidence = 0.8;
constexpr double answerScopeConfidence = 0.9;
constexpr size_t maximumTitleCharacters = 90;
constexpr size_t commitmentPartyCharacters = 100;
constexpr size_t evidenceSummaryCharacters = 300;
// The milestone and blocker are shown again in every later prompt, so they
// are bounded like the other texts of an item.
constexpr size_t milestoneCharacters = 600;
constexpr size_t blockerCharacters = 300;

template <class T>
bool contains(const std::vector<T>& values, const T& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

std::vector<Uuid> evidenceIDs(const ActiveWorkItem& item) {
    UniqueList<Uuid> ids;
    for (const ActiveWorkEvidence& e : item.evidence) ids.add(e.memoryID);
    return ids.take();
}

// A matched item's evidence by memory, the first entry of each.
std::map<Uuid, const ActiveWorkEvidence*> evidenceByMemory(const ActiveWorkItem* item) {
    std::map<Uuid, const ActiveWorkEvidence*> byMemory;
    if (item)
        for (const ActiveWorkEvidence& e : item->evidence) byMemory.emplace(e.memoryID, &e);
    return byMemory;
}

// The legacy statuses are never carried forward.
ActiveWorkItem withFoldedStatus(ActiveWorkItem item) {
    if (item.status == ActiveWorkItemStatus::toResume || item.status == ActiveWorkItemStatus::paused)
        item.status = ActiveWorkItemStatus::progressing;
    return item;
}

ActiveWorkItemStatus mappedStatus(ActiveWorkReplyStatus status) {
    switch (status) {
        case ActiveWorkReplyStatus::progressing: return ActiveWorkItemStatus::progressing;
        case ActiveWorkReplyStatus::waiting: return ActiveWorkItemStatus::waiting;
        case ActiveWorkReplyStatus::atRisk: return ActiveWorkItemStatus::atRisk;
        case ActiveWorkReplyStatus::toResume:
        case ActiveWorkReplyStatus::paused: return ActiveWorkItemStatus::toResume;
        case ActiveWorkReplyStatus::completed: break;
    }
    return ActiveWorkItemStatus::progressing;
}

// A memory of only the login window or a screen locker shows no engagement.
bool showsUserActivity(const MemoryResource& memory) {
    for (const std::string& application : memory.applications()) {
        const std::string lowered = text::lowercased(application);
        if (lowered != "loginwindow" && !SystemSessionObservationPolicy::shouldSuppress(lowered)) return true;
    }
    return false;
}

class ReplyItemReconciler {
public:
    ReplyItemReconciler(const Parser::Inputs& inputs, const WorkContextEvidenceIndex& targets)
        : in_(inputs), targets_(targets), context_(inputs.inferenceContext ? &*inputs.inferenceContext : nullptr) {
        for (const MemoryResource& m : in_.memories) memoriesByID_.emplace(m.id(), &m);
        if (in_.previousSnapshot) {
            previousItems_ = &in_.previousSnapshot->workItems;
            for (const ActiveWorkItem& item : *previousItems_) previousByKey_.emplace(item.stableKey, &item);
            if (in_.previousSnapshot->inferenceCoverage)
                previousUnresolved_ = &in_.previousSnapshot->inferenceCoverage->unresolvedByKey;
        }
    }

    ActiveWorkReplyReconciliation::Outcome run(const std::vector<Parser::Candidate>& candidates) {
        for (const Parser::Candidate& candidate : candidates) {
            if (in_.betweenItems) in_.betweenItems();
            reconcile(candidate);
        }
        if (previousItems_)
            for (const ActiveWorkItem& item : *previousItems_) carryOver(item);
        for (auto& [key, ids] : unresolved_) out_.unresolvedEvidence[key] = ids.take();
        return std::move(out_);
    }

private:
    bool isSupplied(const Uuid& id) const { return memoriesByID_.contains(id); }
    const MemoryResource* supplied(const Uuid& id) const {
        auto it = memoriesByID_.find(id);
        return it == memoriesByID_.end() ? nullptr : it->second;
    }
    const std::string* resourcePath(const Uuid& id) const {
        auto it = in_.memoryResourcePaths.find(id);
        return it == in_.memoryResourcePaths.end() ? nullptr : &it->second;
    }
    const ActiveWorkItem* previousUnder(const std::string& key) const {
        auto it = previousByKey_.find(key);
        return it == previousByKey_.end() ? nullptr : it->second;
    }
    std::vector<Uuid> suppliedAmong(const std::vector<Uuid>& ids) const {
        std::vector<Uuid> out;
        for (const Uuid& id : ids)
            if (isSupplied(id)) out.push_back(id);
        return out;
    }

    void reject(const std::string& key, const std::vector<Uuid>& ids) {
        out_.unreconciledKeys.push_back(key);
        UniqueList<Uuid>& unresolved = unresolved_[key];
        for (const Uuid& id : ids) unresolved.add(id);
        if (const ActiveWorkItem* previous = previousUnder(key))
            for (const ActiveWorkEvidence& e : previous->evidence) unresolved.add(e.memoryID);
    }

    void reconcile(const Parser::Candidate& candidate) {
        // 1. Title and milestone.
        const std::string title = text::characterPrefix(text::trimmed(candidate.title), maximumTitleCharacters);
        const std::string milestone =
            text::characterPrefix(text::trimmed(candidate.currentMilestone), milestoneCharacters);
        if (title.empty() || milestone.empty()) return;

        // 2. Key and match; a title match only outside the incremental rules.
        std::string key = Parser::normalizeKey(candidate.stableKey, title);
        const ActiveWorkItem* matched = previousUnder(key);
        if (!matched && !context_ && previousItems_) matched = Parser::bestPreviousMatch(title, *previousItems_);
        if (matched) key = matched->stableKey;

        // 3. Cited ids: the listed ones, then the memories whose quotations verify.
        UniqueList<Uuid> citedList;
        bool malformedID = false;
        for (const std::string& text : candidate.evidenceMemoryIDs) {
            if (auto id = Uuid::parse(text)) citedList.add(*id);
            else malformedID = true;
        }
        std::vector<ActiveWorkCitedSourcePolicy::Reference> references;
        if (candidate.goal)
            for (const auto& source : candidate.goal->sources) references.push_back({source.memoryID, source.quote});
        if (candidate.stateEvidence) {
            references.push_back({candidate.stateEvidence->memoryID, candidate.stateEvidence->quote});
            if (const auto& scope = candidate.stateEvidence->answerScope)
                references.push_back({scope->requestMemoryID, scope->requestQuote});
        }
        if (!references.empty()) {
            for (const Uuid& id : ActiveWorkCitedSourcePolicy::verifiedIDs(references, in_.memories,
                                                                           optionalView(in_.suppliedPrompt),
                                                                           in_.generatedAt))
                if (resourcePath(id)) citedList.add(id);
        }
        const std::vector<Uuid>& cited = citedList.values();
        const std::map<Uuid, const ActiveWorkEvidence*> matchedEvidence = evidenceByMemory(matched);
        auto evidenceFor = [&](const Uuid& id) -> const ActiveWorkEvidence* {
            const auto found = matchedEvidence.find(id);
            return found == matchedEvidence.end() ? nullptr : found->second;
        };

        // 4. Latest observations resolve only against the request's own sample.
        std::vector<ActiveWorkObservationEvidence> latest;
        bool unresolvedObservation = false;
        if (context_ && candidate.latestEvidence) {
            for (const ActiveWorkObservationReference& reference : *candidate.latestEvidence) {
                if (auto evidence = context_->resolve(reference)) latest.push_back(std::move(*evidence));
                else unresolvedObservation = true;
            }
        }

        // 5-6. Under the incremental rules every citation must hold.
        if (context_) {
            bool allowed = true;
            for (const Uuid& id : cited)
                if (!isSupplied(id) && !evidenceFor(id)) allowed = false;
            if (malformedID || !allowed || unresolvedObservation) {
                reject(key, suppliedAmong(cited));
                return;
            }
        }

        // 7. Evidence entries.
        const bool activitiesHonoured = !context_ || context_->includesWorkActivities;
        std::vector<ActiveWorkEvidence> entries;
        for (const Uuid& id : cited) {
            if (const MemoryResource* memory = supplied(id)) {
                const std::string* path = resourcePath(id);
                if (!path) continue;
                const ActiveWorkEvidence* previousEntry = evidenceFor(id);
                auto activities = MemoryWorkActivityPolicy::selectedIDs(
                    activitiesHonoured ? candidate.activitySelection : std::nullopt, *memory,
                    previousEntry ? std::optional<ActiveWorkEvidence>(*previousEntry) : std::nullopt);
                entries.push_back(ActiveWorkEvidence::make(id, *path, memory->windowStartedAt(),
                                                           memory->windowEndedAt(), memory->title(),
                                                           memory->description(), memory->sourceSegmentPaths(),
                                                           memory->eventCount(), std::move(activities)));
            } else if (context_) {
                if (const ActiveWorkEvidence* kept = evidenceFor(id)) entries.push_back(*kept);
            }
        }
        if (entries.empty()) {
            if (context_) reject(key, {});
            return;
        }

        // 8. Confidence.
        double confidence = candidate.confidence > 0 ? std::min(candidate.confidence, 1.0) : 0;
        if (confidence < minimumConfidence) {
            if (context_) reject(key, cited);
            return;
        }

        // 9. Support.
        const bool citesSupplied =
            std::any_of(cited.begin(), cited.end(), [&](const Uuid& id) { return isSupplied(id); });
        const std::optional<Timestamp> dueAt = Parser::parseDate(candidate.dueAt);
        const auto commitmentParty = Parser::cleanedOptional(candidate.commitmentParty, commitmentPartyCharacters);
        const std::string trimmedBlocker =
            candidate.blocker ? text::characterPrefix(text::trimmed(*candidate.blocker), blockerCharacters)
                              : std::string();
        const auto evidenceSummary = Parser::cleanedOptional(candidate.evidenceSummary, evidenceSummaryCharacters);
        const bool unchanged =
            matched && title == matched->title && milestone == matched->currentMilestone &&
            dueAt == (matched->dueAt ? std::optional<Timestamp>(*matched->dueAt) : std::nullopt) &&
            commitmentParty == matched->commitmentParty && trimmedBlocker == matched->blocker.value_or("") &&
            evidenceSummary == matched->evidenceSummary;
        if (context_ && ((!matched && !citesSupplied) || (!citesSupplied && !unchanged && latest.empty()))) {
            reject(key, cited);
            return;
        }

        // 10. The first reply item of a key wins.
        if (!taken_.insert(key).second) return;

        // 11. Goal.
        const std::set<Uuid>& citedSet = citedList.set();
        const std::optional<ActiveWorkGoal> matchedGoal = matched ? matched->goal : std::nullopt;
        const ActiveWorkGoalAssessment assessment = ActiveWorkGoalPolicy::assess(
            candidate.goal, matchedGoal, citedSet, in_.memories, in_.suppliedPrompt, in_.generatedAt);
        if (assessment.proposalRejected) {
            reject(key, cited);
            out_.goalRejectedKeys.insert(key);
            if (matched) {
                out_.items.push_back(*matched);
                return;
            }
        }
        const std::optional<ActiveWorkGoal>& goal = assessment.goal;

        // 12. State evidence.
        std::optional<ActiveWorkStateEvidence> verified;
        const MemoryResource* claimMemory = nullptr;
        if (const auto& claim = candidate.stateEvidence; claim && confidence >= stateEvidenceConfidence) {
            const auto claimID = Uuid::parse(claim->memoryID);
            if (claimID && citedSet.contains(*claimID)) claimMemory = supplied(*claimID);
            if (claimMemory) {
                std::optional<ActiveWorkAnswerScope> scope;
                if (claim->kind == ActiveWorkStateEvidenceKind::completed && confidence >= answerScopeConfidence &&
                    claim->answerScope) {
                    const auto requestID = Uuid::parse(claim->answerScope->requestMemoryID);
                    const MemoryResource* requestMemory =
                        requestID && citedSet.contains(*requestID) ? supplied(*requestID) : nullptr;
                    if (requestMemory)
                        scope = ActiveWorkStateEvidencePolicy::verifyAnswerScope(
                            *requestMemory, claim->answerScope->requestQuote, claim->answerScope->requestedOutcome,
                            claim->answerScope->answeredOutcome, *claimMemory);
                }
                std::optional<ActiveWorkGoalCompletion> goalCompletion;
                if (confidence >= answerScopeConfidence &&
                    ActiveWorkQuotationPolicy::wasSupplied(claim->quote, optionalView(in_.suppliedPrompt), *claimID)) {
                    goalCompletion = ActiveWorkGoalPolicy::completion(claim->goalCompletion, goal, matchedGoal,
                                                                      citedSet, in_.memories);
                    if (goalCompletion && !contains(goalCompletion->reviewedMemoryIDs, *claimID))
                        goalCompletion.reset();
                }
                verified = ActiveWorkStateEvidencePolicy::verify(claim->kind, claim->quote, *claimMemory, scope,
                                                                 goalCompletion);
            }
        }
        std::optional<ActiveWorkStateEvidence> reopening;
        if (verified && verified->kind == ActiveWorkStateEvidenceKind::reopened) reopening = verified;

        // 13. The user's decisions on the key stand unless verified evidence reopens it.
        if (auto d = in_.dispositions.find(key); d != in_.dispositions.end()) {
            if (!reopening && matched && ActiveWorkDispositionPolicy::isVisible(*matched, in_.dispositions))
                reopening = matched->stateEvidence;
            if (d->second.kind == ActiveWorkItemDispositionKind::notAnItem) {
                out_.suppressedByUser = true;
                return;
            }
            std::vector<ActiveWorkEvidence> all = matched ? matched->evidence : std::vector<ActiveWorkEvidence>{};
            all.insert(all.end(), entries.begin(), entries.end());
            if (!ActiveWorkStateEvidencePolicy::permitsReopening(reopening, d->second, all)) {
                out_.suppressedByUser = true;
                return;
            }
        }

        // 14. Engagement and time: activity moves forward only on a verified paragraph.
        std::optional<ActiveWorkDecisionProof> engagement = ActiveWorkQuotationPolicy::verify(
            optionalView(candidate.engagementMemoryID), optionalView(candidate.engagementQuote), in_.memories,
            in_.generatedAt);
        if (engagement) {
            const MemoryResource* memory = citedSet.contains(engagement->memoryID) ? supplied(engagement->memoryID)
                                                                                   : nullptr;
            if (!memory || !showsUserActivity(*memory)) engagement.reset();
        }
        Timestamp lastActivity;
        if (matched) {
            lastActivity = std::max<Timestamp>(matched->lastMeaningfulActivityAt,
                                               engagement ? Timestamp(engagement->endedAt) : distantPast);
        } else if (engagement) {
            lastActivity = engagement->endedAt;
        } else {
            lastActivity = entries.front().windowEndedAt;
            for (const ActiveWorkEvidence& e : entries) lastActivity = std::max<Timestamp>(lastActivity, e.windowEndedAt);
        }

        // 15. Other fields.
        const std::optional<std::string> blocker =
            trimmedBlocker.empty() ? std::nullopt : std::optional<std::string>(trimmedBlocker);
        std::vector<WorkContextTarget> contextTargets = targets_.targets(title, milestone, evidenceSummary, cited);
        const std::optional<std::vector<ActiveWorkObservationEvidence>> latestEvidence =
            !latest.empty() ? std::optional(latest) : (matched ? matched->latestEvidence : std::nullopt);

        // 16. A verified completion of a listed item.
        if (matched && verified && candidate.status == ActiveWorkReplyStatus::completed &&
            confidence >= stateEvidenceConfidence && verified->kind == ActiveWorkStateEvidenceKind::completed &&
            !isProtected(key, verified->windowEndedAt) &&
            ActiveWorkGoalPolicy::permitsCompletion(verified, goal, *matched, in_.memories)) {
            out_.reconciledKeys.push_back(key);
            ActiveWorkItem completion;
            completion.id = matched->id;
            completion.stableKey = key;
            completion.title = title;
            completion.status = matched->status;
            completion.currentMilestone = milestone;
            completion.lastMeaningfulActivityAt = verified->windowEndedAt;
            completion.dueAt = dueAt ? std::optional<StoredDate>(*dueAt) : std::nullopt;
            completion.commitmentParty = commitmentParty;
            completion.evidenceSummary = evidenceSummary;
            completion.confidence = confidence;
            completion.evidence = entries;
            completion.contextTargets = std::move(contextTargets);
            completion.stateEvidence = verified;
            completion.latestEvidence = latestEvidence;
            completion.attention = matched->attention;
            completion.grouping = matched->grouping;
            completion.organizationProposal = matched->organizationProposal;
            completion.goal = goal;
            out_.completions.push_back(ActiveWorkItem::normalized(std::move(completion)));
            return;
        }

        // 17. A completion claim that did not hold keeps the listed item open.
        if (candidate.status == ActiveWorkReplyStatus::completed) {
            if (matched) {
                reject(key, cited);
                ActiveWorkItem kept = withFoldedStatus(*matched);
                kept.goal = goal;
                out_.items.push_back(std::move(kept));
            }
            return;
        }

        // 18. Reconciled: grounded now, and every memory left open last time is cited again.
        if (!unresolved_.contains(key) && (citesSupplied || !latest.empty())) {
            bool coversOpenEvidence = true;
            if (previousUnresolved_) {
                if (auto open = previousUnresolved_->find(key); open != previousUnresolved_->end())
                    for (const Uuid& id : open->second)
                        if (!isSupplied(id) || !citedSet.contains(id)) coversOpenEvidence = false;
            }
            if (coversOpenEvidence) out_.reconciledKeys.push_back(key);
        }

        // 19. The new version of the item.
        ActiveWorkItem item;
        if (matched) item.id = matched->id;
        else if (auto d = in_.dispositions.find(key); d != in_.dispositions.end()) item.id = d->second.itemID;
        else item.id = Uuid::random();
        item.stableKey = key;
        item.title = title;
        item.status = Parser::normalizedStatus(mappedStatus(candidate.status), milestone, dueAt, blocker,
                                               evidenceSummary, lastActivity, in_.generatedAt);
        item.currentMilestone = milestone;
        item.listContent = candidate.listContent;
        item.lastMeaningfulActivityAt = lastActivity;
        item.dueAt = dueAt ? std::optional<StoredDate>(*dueAt) : std::nullopt;
        item.commitmentParty = commitmentParty;
        item.blocker = blocker;
        item.evidenceSummary = evidenceSummary;
        item.confidence = confidence;
        item.evidence = entries;
        if (matched && reopening) {
            for (const ActiveWorkEvidence& e : matched->evidence)
                if (e.memoryID == reopening->memoryID && !citedSet.contains(e.memoryID)) item.evidence.push_back(e);
        }
        item.contextTargets = std::move(contextTargets);
        item.stateEvidence = reopening;
        item.latestEvidence = latestEvidence;
        if (matched) {
            item.attention = matched->attention;
            item.grouping = matched->grouping;
            if (unchanged && !(lastActivity > matched->lastMeaningfulActivityAt))
                item.organizationProposal = matched->organizationProposal;
        }
        item.goal = goal;
        out_.items.push_back(ActiveWorkItem::normalized(std::move(item)));
    }

    // The user's status correction shields the item from evidence up to its cut-off.
    bool isProtected(const std::string& key, Timestamp evidenceEnd) const {
        auto cutoff = in_.completionProtectionCutoffs.find(key);
        return cutoff != in_.completionProtectionCutoffs.end() && !(cutoff->second < evidenceEnd);
    }

    void carryOver(const ActiveWorkItem& item) {
        if (taken_.contains(item.stableKey)) return;
        if (!context_ && item.lastMeaningfulActivityAt < in_.generatedAt.addingSeconds(-carryOverAge)) return;
        taken_.insert(item.stableKey);
        if (auto d = in_.dispositions.find(item.stableKey); d != in_.dispositions.end()) {
            if (d->second.kind == ActiveWorkItemDispositionKind::notAnItem ||
                !ActiveWorkStateEvidencePolicy::permitsReopening(item.stateEvidence, d->second, item.evidence)) {
                out_.suppressedByUser = true;
                return;
            }
        }
        reject(item.stableKey, evidenceIDs(item));
        out_.items.push_back(withFoldedStatus(item));
    }

    static std::optional<std::string_view> optionalView(const std::optional<std::string>& s) {
        return s ? std::optional<std::string_view>(*s) : std::nullopt;
    }

    const Parser::Inputs& in_;
    const WorkContextEvidenceIndex& targets_;
    const ActiveWorkInferenceContext* context_;
    std::map<Uuid, const MemoryResource*> memoriesByID_;
    const std::vector<ActiveWorkItem>* previousItems_ = nullptr;
    std::map<std::string, const ActiveWorkItem*> previousByKey_;  // first item of a key
    const std::map<std::string, std::vector<Uuid>>* previousUnresolved_ = nullptr;
    std::set<std::string> taken_;
    std::map<std::string, UniqueList<Uuid>> unresolved_;  // becomes out_.unresolvedEvidence
    ActiveWorkReplyReconciliation::Outcome out_;
};

}  // namespace

ActiveWorkReplyReconciliation::Outcome ActiveWorkReplyReconciliation::reconcile(
    const std::vector<ActiveWorkResponseParser::Candidate>& candidates, const ActiveWorkResponseParser::Inputs& inputs,
    const WorkContextEvidenceIndex& targets) {
    return ReplyItemReconciler(inputs, targets).run(candidates);
}

}  // namespace quenby
