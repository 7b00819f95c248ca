#pragma once

// MemoryPromptBuilder, the prompts: the ten-minute memory prompt with its
// request record, the six-hour rollup prompt, the history-answer prompt and the
// bounded blocks they share (activity, memories, the prior-memory ledger).
// Every function is pure, never throws and may run on any thread; the same
// inputs always give the same text. Text from stored memories is placed inside
// untrusted blocks with its fence tokens neutralised, so it can never close or
// open a block.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/memory/prompts/MemoryPromptBuilder.h"
#include "QuenbyCore/memory/store/MemoryResource.h"
#include "QuenbyCore/memory/store/MemoryWorkMarker.h"

namespace quenby {

// How the activity evidence of a ten-minute prompt is chosen.
enum class MemoryInputSelection { legacy, balanced, contextPacked, contextPackedSupplemented };
QUENBY_JSON_ENUM(MemoryInputSelection, {{MemoryInputSelection::legacy, "legacy"},
                                        {MemoryInputSelection::balanced, "balanced"},
                                        {MemoryInputSelection::contextPacked, "contextPacked"},
                                        {MemoryInputSelection::contextPackedSupplemented, "contextPackedSupplemented"}})
// The case of a raw value; nullopt for any other text.
std::optional<MemoryInputSelection> memoryInputSelection(std::string_view rawValue);

// Which guidance text follows the opening.
enum class MemoryExpression { legacy, observedChanges };
QUENBY_JSON_ENUM(MemoryExpression, {{MemoryExpression::legacy, "legacy"},
                                    {MemoryExpression::observedChanges, "observedChanges"}})

// Whether repeated long strings of the activity are shared by reference.
enum class MemoryActivityTextEncoding { literal, sharedText };

// One scored sentence of an earlier memory.
struct DurableDecisionSentence {
    int64_t score = 0;
    std::string text;
    friend bool operator==(const DurableDecisionSentence&, const DurableDecisionSentence&) = default;
};

namespace MemoryPromptBuilder {

// The ten-minute prompt and what the pass needs to check the reply against it.
struct TenMinuteRequest {
    std::string prompt;  // work-marker appendix included
    std::map<std::string, Uuid> sourceEventIDsByReference;  // empty when full identifiers are shown
    std::set<Uuid> allowedEventIDs;
    std::vector<WorkMarker> workMarkers;  // the markers selected for the window
    friend bool operator==(const TenMinuteRequest&, const TenMinuteRequest&) = default;
};

// ---- Fixed texts ----
const std::string& tenMinuteOpeningText();           // the ten-minute opening (2,101 characters)
const std::string& outcomeFidelityText();            // work-item outcome fidelity, shared with six hours
const std::string& observedChangesText();            // the observed-changes guidance
const std::string& tenMinuteGuidanceText();          // ends with "Window: "
const std::string& representationExplanationText();  // the packed representation (569 characters)
const std::string& sixHourOpeningText();             // the rollup opening (1,265 characters)
const std::string& sixHourClosingText();             // ends with "Window: " (254 characters)
const std::string& historyInstructionsText();        // ends with "QUESTION\n" (852 characters)

// ---- Ten-minute prompt ----

// The request the ten-minute pass sends: markers of the window selected from
// `workMarkers`, their nearby events kept first, the compacted prompt when it is
// shorter in UTF-8 bytes than the shared-text prompt, and the marker appendix.
TenMinuteRequest buildTenMinuteRequest(const std::vector<HistoryEvent>& events, Timestamp windowStartedAt,
                                       Timestamp windowEndedAt, const std::vector<MemoryResource>& previousMemories,
                                       const std::vector<WorkMarker>& workMarkers);

// The general builder with every variant; ends with "\nEND_UNTRUSTED_ACTIVITY".
std::string buildTenMinute(const std::vector<HistoryEvent>& events, Timestamp windowStartedAt,
                           Timestamp windowEndedAt, const std::vector<MemoryResource>& previousMemories,
                           MemoryInputSelection selection, MemoryExpression expression,
                           MemoryActivityTextEncoding textEncoding, const std::set<Uuid>& priorityEventIDs);
// legacy selection and expression, shared text, no priority events.
std::string buildTenMinute(const std::vector<HistoryEvent>& events, Timestamp windowStartedAt,
                           Timestamp windowEndedAt, const std::vector<MemoryResource>& previousMemories);
std::string buildTenMinute(const std::vector<HistoryEvent>& events, Timestamp windowStartedAt,
                           Timestamp windowEndedAt, const std::optional<MemoryResource>& previous);
std::string build(const std::vector<HistoryEvent>& events, Timestamp windowStartedAt, Timestamp windowEndedAt);

// Evidence units of the events, priority events' units first within a quarter
// of the budget, at most `maxEvents` units and `maxCharacters` characters, in
// time order, one line each.
std::string boundedActivity(const std::vector<HistoryEvent>& events, int64_t maxEvents, int64_t maxCharacters,
                            const std::set<Uuid>& priorityEventIDs);

// The UUIDs of the "id" members of the last ACTIVITY block's lines.
std::set<Uuid> workActivitySourceIDs(std::string_view prompt);

// ---- Prior-memory ledger ----

// The prior-memory block of up to seven earlier 10-minute memories: durable
// decisions, the context ledger and excerpts; "No adjacent prior memory is
// available." when there is none.
std::string boundedPriorTenMinuteMemories(const std::vector<MemoryResource>& memories);
// The sentence trimmed and scored; nullopt outside 8-320 characters or below 3.
std::optional<DurableDecisionSentence> durableDecisionSentences(std::string_view sentence);
// "### <heading>\n<section text>"; nullopt when absent or empty.
std::optional<std::string> markdownSection(std::string_view heading, std::string_view markdown);

// ---- Six-hour and history prompts ----

// Whole entries in the given order while the total stays within the limit.
std::string boundedMemories(const std::vector<MemoryResource>& memories, int64_t maxCharacters);

std::string buildSixHour(const std::vector<MemoryResource>& memories, Timestamp windowStartedAt,
                         Timestamp windowEndedAt, const std::optional<MemoryResource>& previous);

std::string buildHistoryAnswer(std::string_view question, const std::vector<MemoryResource>& broadMemories,
                               const std::vector<MemoryResource>& detailedMemories,
                               const std::vector<HistoryEvent>& rawEvents);

}  // namespace MemoryPromptBuilder
}  // namespace quenby
