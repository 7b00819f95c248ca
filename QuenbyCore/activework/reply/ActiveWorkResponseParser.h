#pragma once

// Turns the agent's reply to an active-work request into a new snapshot and the
// bookkeeping the commit needs. The reply is a proposal: its JSON is decoded
// strictly, then every item, completion, goal, organisation change and card is
// kept only when the supplied memories, quotations and sampled observations
// bear it out; what fails a check is dropped or replaced by the previous
// version. Stateless: the generation time is an argument; the one outside read
// is the segment files behind the memories, for the items' work context
// targets, so never call it on the main thread.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/ActiveWorkInferenceResult.h"
#include "QuenbyCore/activework/model/ActiveWorkItemDisposition.h"
#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkInferenceContext.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkGoalCandidate.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkListContent.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkOrganizationCandidate.h"
#include "QuenbyCore/activework/reply/ActiveWorkInferenceError.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/memory/store/MemoryResource.h"
#include "QuenbyCore/memory/store/WorkActivitySelection.h"

namespace quenby {

// The statuses a reply item may carry; "completed" is a completion claim.
enum class ActiveWorkReplyStatus { progressing, waiting, atRisk, toResume, paused, completed };
QUENBY_JSON_ENUM(ActiveWorkReplyStatus, {{ActiveWorkReplyStatus::progressing, "progressing"},
                                         {ActiveWorkReplyStatus::waiting, "waiting"},
                                         {ActiveWorkReplyStatus::atRisk, "at_risk"},
                                         {ActiveWorkReplyStatus::toResume, "to_resume"},
                                         {ActiveWorkReplyStatus::paused, "paused"},
                                         {ActiveWorkReplyStatus::completed, "completed"}})

struct ActiveWorkResponseParser {
    using CandidateStatus = ActiveWorkReplyStatus;

    // ---- the reply's records, as written (decoded only, never stored) ----
    struct AnswerScopeCandidate {
        std::string requestMemoryID;
        std::string requestQuote;
        std::string requestedOutcome;
        std::string answeredOutcome;
        friend bool operator==(const AnswerScopeCandidate&, const AnswerScopeCandidate&) = default;
    };
    struct StateEvidenceCandidate {
        ActiveWorkStateEvidenceKind kind = ActiveWorkStateEvidenceKind::completed;
        std::string memoryID;
        std::string quote;
        std::optional<AnswerScopeCandidate> answerScope;
        std::optional<ActiveWorkGoalCompletionCandidate> goalCompletion;
        friend bool operator==(const StateEvidenceCandidate&, const StateEvidenceCandidate&) = default;
    };
    struct Candidate {
        std::string stableKey;
        std::string title;
        CandidateStatus status = CandidateStatus::progressing;
        std::optional<ActiveWorkGoalCandidate> goal;
        std::string currentMilestone;
        std::optional<ActiveWorkListContent> listContent;
        std::optional<std::string> dueAt;
        std::optional<std::string> commitmentParty;
        std::optional<std::string> blocker;
        double confidence = 0;
        std::optional<std::string> evidenceSummary;
        std::vector<std::string> evidenceMemoryIDs;
        std::optional<WorkActivitySelection> activitySelection;
        std::optional<StateEvidenceCandidate> stateEvidence;
        std::optional<std::vector<ActiveWorkObservationReference>> latestEvidence;
        std::optional<std::string> engagementMemoryID;
        std::optional<std::string> engagementQuote;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };
    struct SuggestionCandidate {
        std::string kind;
        std::string title;
        std::string message;
        std::string reason;
        std::vector<std::string> relatedStableKeys;
        std::vector<std::string> evidenceMemoryIDs;
        std::optional<std::vector<ActiveWorkObservationReference>> latestEvidence;
        friend bool operator==(const SuggestionCandidate&, const SuggestionCandidate&) = default;
    };
    struct Envelope {
        std::vector<Candidate> items;
        std::optional<SuggestionCandidate> suggestion;
        std::optional<std::vector<ActiveWorkOrganizationCandidate>> organizationChanges;
        friend bool operator==(const Envelope&, const Envelope&) = default;
    };

    // The work-marker reviews of the extracted reply JSON; it never fails the reply.
    using MarkerReviewReader = std::function<std::vector<WorkMarkerReviewCandidate>(std::string_view json)>;

    // What one parse is given besides the reply text.
    struct Inputs {
        std::vector<MemoryResource> memories;                 // as supplied, in prompt order
        std::map<Uuid, std::string> memoryResourcePaths;       // a memory without one never becomes evidence
        std::optional<ActiveWorkSnapshot> previousSnapshot;    // the last committed one
        std::string providerID;
        std::map<std::string, Timestamp> completionProtectionCutoffs;  // by stable key
        std::map<std::string, ActiveWorkItemDisposition> dispositions;  // by stable key
        std::optional<ActiveWorkInferenceContext> inferenceContext;     // present: incremental rules
        Timestamp generatedAt;
        std::optional<std::string> suppliedPrompt;  // the prompt as sent
        // The history segments folder; segment paths outside it are never read.
        std::filesystem::path segmentsFolder;
        // Empty: the result carries no marker reviews.
        MarkerReviewReader markerReviews;
        // Called between the reply's items; what it throws ends the parse (a
        // stopped refresh throws its cancellation there).
        std::function<void()> betweenItems;
    };

    // The reconciled result, in time n log n in the reply's items. Throws
    // ActiveWorkInferenceError (invalidResponse, noEvidenceBackedItems) and
    // whatever `inputs.betweenItems` throws.
    static ActiveWorkInferenceResult parseResult(std::string_view reply, const Inputs& inputs);

    // The reply's JSON: the whole trimmed text when it is one JSON object or
    // array, else the text from the first "{" to the last "}" when that is one;
    // nothing otherwise. Nothing is repaired.
    static std::optional<std::string> jsonData(std::string_view reply);
    // Strict decoding of the extracted JSON. Throws DecodingError.
    static Envelope decodeEnvelope(std::string_view json);

    // ---- field operations shared by the item rules ----
    static std::string normalizeKey(std::string_view key, std::string_view fallback);
    // Trimmed, cut to `limit` characters; absent when nothing is left.
    static std::optional<std::string> cleanedOptional(const std::optional<std::string>& text, size_t limit);
    // Internet date-time with whole seconds and a zone; anything else is absent.
    static std::optional<Timestamp> parseDate(const std::optional<std::string>& text);
    // at_risk only on a due time reached or a risk phrase; otherwise
    // progressing or waiting. The last activity time is not consulted.
    static ActiveWorkItemStatus normalizedStatus(ActiveWorkItemStatus status, std::string_view milestone,
                                                 std::optional<Timestamp> dueAt,
                                                 const std::optional<std::string>& blocker,
                                                 const std::optional<std::string>& evidenceSummary,
                                                 Timestamp lastMeaningfulActivityAt, Timestamp generatedAt);
    // The candidate whose title tokens overlap most (Jaccard at least 0.6,
    // earlier wins ties), or null.
    static const ActiveWorkItem* bestPreviousMatch(std::string_view title,
                                                   const std::vector<ActiveWorkItem>& candidates);

    // ---- the suggestion card ----
    // The card the reply's suggestion grounds among `items`, or nothing;
    // never fails. No permit and no connector authorisation are set here.
    static std::optional<AmbrelSuggestion> makeSuggestion(
        const std::optional<SuggestionCandidate>& candidate, const std::vector<ActiveWorkItem>& items,
        const std::set<Uuid>& allowedMemoryIDs, const std::optional<ActiveWorkSnapshot>& previousSnapshot,
        Timestamp generatedAt, const std::map<std::string, std::string>& stableKeyAliases,
        const ActiveWorkInferenceContext* inferenceContext, const std::set<std::string>& unresolvedStableKeys);
    // next_step becomes commitment_due when a related item is owed to someone
    // and the texts name a time within the coming day.
    static AmbrelSuggestionKind normalizedSuggestionKind(AmbrelSuggestionKind kind, std::string_view message,
                                                         std::string_view reason,
                                                         const std::vector<const ActiveWorkItem*>& relatedItems);
};

}  // namespace quenby
