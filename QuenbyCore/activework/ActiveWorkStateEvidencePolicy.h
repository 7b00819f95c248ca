#pragma once

// Whether a reply's claim that an item was completed or reopened is believed:
// the quotation must be one whole paragraph of the cited memory, of reasonable
// length, not a look back at old material, and worded for the claim. Also the
// paragraph split and lookup every quotation check shares. Pure functions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkEvidence.h"
#include "QuenbyCore/activework/model/ActiveWorkItemDisposition.h"
#include "QuenbyCore/activework/model/ActiveWorkStateEvidence.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

struct ActiveWorkStateEvidencePolicy {
    static constexpr size_t minimumParagraphCharacters = 12;
    static constexpr size_t maximumParagraphCharacters = 2000;

    // None: the claim is rejected. A reopening carries neither optional input.
    static std::optional<ActiveWorkStateEvidence> verify(ActiveWorkStateEvidence::Kind kind, std::string_view quote,
                                                         const MemoryResource& memory,
                                                         const std::optional<ActiveWorkAnswerScope>& answerScope,
                                                         const std::optional<ActiveWorkGoalCompletion>& goalCompletion);

    // The user's request that a completion answers, or none.
    static std::optional<ActiveWorkAnswerScope> verifyAnswerScope(const MemoryResource& requestMemory,
                                                                   std::string_view requestQuote,
                                                                   std::string_view requestedOutcome,
                                                                   std::string_view answeredOutcome,
                                                                   const MemoryResource& outcomeMemory);

    // Whether verified reopening evidence, newer than the user's decision and
    // cited by the item itself with the same window, brings a completed item back.
    static bool permitsReopening(const std::optional<ActiveWorkStateEvidence>& state,
                                 const ActiveWorkItemDisposition& disposition,
                                 const std::vector<ActiveWorkEvidence>& evidence);

    // The description, then each Markdown line that is not blank, not a
    // heading and not a citation path line, as written.
    static std::vector<std::string> paragraphs(const MemoryResource& memory);
    // The paragraph the quotation reproduces whole (bullet, white space and the
    // entities for "<", ">" and "&" aside), or none.
    static std::optional<std::string> sourceParagraph(std::string_view quote, const MemoryResource& memory);
    // Trimmed, one leading "-"/"*" bullet removed, all white space removed.
    static std::string canonical(std::string_view s);
    // `canonical`, lower-cased.
    static std::string normalize(std::string_view s);
    // The text split at every line separator ("\r\n" leaves an empty line between).
    static std::vector<std::string> lines(std::string_view s);
    // "&lt;", "&gt;" and "&amp;" undone, in that order.
    static std::string decodingEntities(std::string_view s);
};

}  // namespace quenby
