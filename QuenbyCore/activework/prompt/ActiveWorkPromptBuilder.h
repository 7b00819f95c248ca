#pragma once

// The active-work prompt: the fixed instructions, the trusted state of the
// user's work and decisions, the memories as untrusted evidence, and the order
// in which the further sections follow them. Every text the builder inserts is
// trimmed, bounded and has "&", "<" and ">" written as XML entities; JSON
// blocks have "<" and ">" written as \u003c and \u003e, so no inserted value
// can open or close a block. Pure functions: no files, no state, never throw;
// thread-safe.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItemDisposition.h"
#include "QuenbyCore/activework/model/ActiveWorkItemStatusCorrection.h"
#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/model/recommendations/AmbrelRecommendationRecord.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

struct ActiveWorkPromptBuilder {
    static constexpr size_t instructionLineCount = 352;

    // Per-field limits of the inserted texts, in characters.
    static constexpr size_t stableKeyCharacters = 80;
    static constexpr size_t itemTitleCharacters = 120;
    static constexpr size_t semanticKeyCharacters = 140;
    static constexpr size_t suggestionTitleCharacters = 80;
    static constexpr size_t memoryTitleCharacters = 160;
    static constexpr size_t memoryDescriptionCharacters = 500;
    static constexpr size_t applicationsCharacters = 500;
    static constexpr size_t maximumApplications = 12;
    static constexpr size_t bodyAllowanceCharacters = 100;  // over the body budget
    static constexpr size_t markerFactsCharacters = 18000;
    static constexpr size_t maximumRecommendationFeedback = 30;

    // Body budget per memory for n memories to process.
    static constexpr size_t largeBatchBodyBudget = 1400;   // over 64 memories
    static constexpr size_t batchBodyCharacters = 90000;  // shared by up to 64
    static constexpr size_t maximumBodyBudget = 8000;

    // The tags of the memory evidence block; the further sections follow the closing one.
    static constexpr std::string_view evidenceOpeningTag = "<untrusted_memory_evidence>";
    static constexpr std::string_view evidenceClosingTag = "</untrusted_memory_evidence>";

    // What varies besides the records.
    struct Options {
        size_t memoryBodyBudget = maximumBodyBudget;  // excerpt budget of every memory body
        Timestamp now;                                // line 2 of the instructions
        bool includeWorkActivities = false;           // list each memory's work activities
        std::vector<std::string> additionalContextTitles;  // the recall's texts, for choosing excerpts
        std::set<Uuid> pendingMemoryIDs;                   // memories awaiting processing
    };

    // The main body: the instructions, then the previous snapshot, unresolved
    // decisions, item feedback, status corrections, recommendation feedback
    // and memory evidence blocks; ends with "</untrusted_memory_evidence>"
    // without a line break. The request always carries an inference context,
    // so the previous snapshot is the incremental JSON rendering and the
    // instructions are the incremental ones. Never fails.
    static std::string build(const std::vector<MemoryResource>& memories,
                             const std::optional<ActiveWorkSnapshot>& previousSnapshot,
                             const std::map<std::string, ActiveWorkItemDisposition>& dispositions,
                             const std::map<std::string, ActiveWorkItemStatusCorrection>& statusCorrections,
                             const std::vector<AmbrelRecommendationRecord>& recommendationRecords,
                             const Options& options);

    // The whole prompt: `body` (from build) followed directly by the
    // organisation block of the previous snapshot and presentation state, the
    // work-marker section, the latest-observation appendix, the conservative
    // delivery section and the connector appendix (empty when there is none or
    // it was dropped), in that order. Never fails.
    static std::string assemble(std::string body, const std::optional<ActiveWorkSnapshot>& previousSnapshot,
                                const AmbrelPresentationState& presentation, std::string_view workMarkerSection,
                                std::string_view latestObservationAppendix, std::string_view connectorAppendix);

    // The two halves of what assemble appends around the work-marker
    // section: the organisation block, then the latest-observation appendix,
    // the delivery section and the connector appendix.
    static std::string organizationSection(const std::optional<ActiveWorkSnapshot>& previousSnapshot,
                                           const AmbrelPresentationState& presentation);
    static std::string closingSections(std::string_view latestObservationAppendix, std::string_view connectorAppendix);

    // The body budget for `memoryCount` memories to process (at least 1 is
    // assumed): 1,400 over 64, else 90,000 / n, at most 8,000.
    static size_t memoryBodyBudget(size_t memoryCount);

    // The 352 instruction lines with `now` in line 2, no final line break.
    static std::string instructions(Timestamp now);

    // `text` trimmed; cut to `limit` characters with "…" when longer; then
    // "&", "<" and ">" written as "&amp;", "&lt;" and "&gt;". The limit
    // applies before escaping.
    static std::string boundedEvidence(std::string_view text, size_t limit);

    // The unresolved-decisions block: the coverage's unresolved keys that are
    // items of the snapshot, with a fixed preface, as one line of JSON with
    // "<" and ">" escaped; "(none)" when there are none or on an encoding
    // failure.
    static std::string unresolvedContext(const std::optional<ActiveWorkSnapshot>& previousSnapshot);
    // The same for the items whose key is in `shownKeys` only: an item the
    // prompt shows in short or not at all cannot be rechecked.
    static std::string unresolvedContext(const std::optional<ActiveWorkSnapshot>& previousSnapshot,
                                         const std::set<std::string>& shownKeys);

    // ---- the pieces of build, for callers that render many memory lists ----
    // Titles that steer which paragraphs of a long memory body are quoted.
    static std::vector<std::string> contextTitles(
        const std::optional<ActiveWorkSnapshot>& previousSnapshot,
        const std::map<std::string, ActiveWorkItemDisposition>& dispositions,
        const std::vector<std::string>& additionalContextTitles);
    static constexpr int64_t unlimited = std::numeric_limits<int64_t>::max();
    // The item-feedback lines: one per disposition, oldest first; "(none)"
    // without any. When they exceed `budget` characters, only the lines that
    // ActiveWorkDecisionBudget lists for `shownKeys` (the items the prompt's
    // previous snapshot shows), followed by one line counting the others,
    // which still apply; that line counts against the budget too, and where
    // not even it fits the block is empty.
    static std::string itemFeedback(const std::map<std::string, ActiveWorkItemDisposition>& dispositions,
                                    const std::set<std::string>& shownKeys = {}, int64_t budget = unlimited);
    // The same for the status-correction lines.
    static std::string statusCorrections(
        const std::map<std::string, ActiveWorkItemStatusCorrection>& statusCorrections,
        const std::set<std::string>& shownKeys = {}, int64_t budget = unlimited);
    // The body up to and including the evidence block's opening line, around
    // the given texts of the previous snapshot, unresolved decisions, item
    // feedback and status corrections.
    static std::string leadingBlocks(std::string_view previousSnapshotText, std::string_view unresolvedText,
                                     std::string_view itemFeedbackText, std::string_view statusCorrectionText,
                                     const std::vector<AmbrelRecommendationRecord>& recommendationRecords,
                                     Timestamp now);
    // One memory element; elements are joined by `memorySeparator` and the
    // block is closed by `evidenceClosing`.
    static std::string memoryBlock(const MemoryResource& memory, const std::vector<std::string>& titles,
                                   const Options& options);
    static constexpr std::string_view memorySeparator = "\n\n";
    static constexpr std::string_view evidenceClosing = "\n</untrusted_memory_evidence>";

    // For each memory element of the evidence block of `prompt` (from its
    // opening "<memory id=" to its "</memory>"), the identifier as written to
    // the lower-case hex SHA-256 of the element's text. Only the evidence
    // block is read: the instructions and the sections after it cannot add or
    // change an entry.
    static std::map<std::string, std::string> memoryElementDigests(std::string_view prompt);
};

}  // namespace quenby
