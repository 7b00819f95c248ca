#include "QuenbyCore/activework/prompt/ActiveWorkPromptBuilder.h"

#include <algorithm>
#include <exception>

#include "QuenbyCore/activework/ActiveWorkDecisionBudget.h"
#include "QuenbyCore/activework/ActiveWorkEvidenceExcerpt.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPrompt.h"
#include "QuenbyCore/activework/prompt/ActiveWorkIncrementalPrompt.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/JsonPromptText.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/store/MemoryWorkMarker.h"
#include "QuenbyCore/memory/worker/MemoryWorkActivityPolicy.h"
#include "QuenbyCore/recommendations/ProactiveReminderPolicy.h"

namespace quenby {
namespace {

using Builder = ActiveWorkPromptBuilder;

constexpr const char* none = "(none)";
constexpr std::string_view memoryOpening = "<memory id=\"";
constexpr std::string_view memoryClosing = "</memory>";

std::string joinedLines(const std::vector<std::string>& lines) {
    if (lines.empty()) return none;
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

// Oldest decision first; equal times keep the key order of the map.
template <class Decision>
std::vector<const Decision*> byCreation(const std::map<std::string, Decision>& decisions) {
    std::vector<const Decision*> ordered;
    for (const auto& [_, decision] : decisions) ordered.push_back(&decision);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Decision* a, const Decision* b) { return a->createdAt < b->createdAt; });
    return ordered;
}

// The lines of the decisions, oldest first. Within `budget` characters only
// those the decision budget lists, then a line counting the others; nothing
// when not even that line fits.
template <class Decision, class Line>
std::string decisionLines(const std::map<std::string, Decision>& decisions, const std::set<std::string>& shownKeys,
                          int64_t budget, Line line) {
    const std::vector<const Decision*> ordered = byCreation(decisions);
    std::vector<std::string> lines;
    std::vector<ActiveWorkDecisionBudget::Entry> entries;
    int64_t whole = -1;  // no line break before the first line
    for (const Decision* d : ordered) {
        lines.push_back(line(*d));
        const int64_t cost = static_cast<int64_t>(text::characterCount(lines.back())) + 1;
        entries.push_back({d->stableKey, d->createdAt, cost});
        whole += cost;
    }
    if (lines.empty() || whole <= budget) return joinedLines(lines);
    auto omitted = [](size_t count) {
        return "- " + std::to_string(count) + " other entries are not listed here and still apply.";
    };
    // Counted with the widest count it can show.
    const int64_t note = static_cast<int64_t>(omitted(lines.size()).size());
    if (note > budget) return {};
    const std::vector<bool> listed = ActiveWorkDecisionBudget::listed(entries, shownKeys, budget - note);
    std::vector<std::string> kept;
    for (size_t i = 0; i < lines.size(); ++i)
        if (listed[i]) kept.push_back(std::move(lines[i]));
    kept.push_back(omitted(lines.size() - kept.size()));
    return joinedLines(kept);
}

std::string dispositionLine(const ActiveWorkItemDisposition& d) {
    return "- stable_key=" + Builder::boundedEvidence(d.stableKey, Builder::stableKeyCharacters) +
           " | action=" + d.inferenceAction() + " | recorded_at=" + formatISO8601(d.createdAt) +
           " | evidence_cutoff_at=" + formatISO8601(d.evidenceCutoffAt) +
           " | title=" + Builder::boundedEvidence(d.title, Builder::itemTitleCharacters);
}

std::string correctionLine(const ActiveWorkItemStatusCorrection& c) {
    return "- stable_key=" + Builder::boundedEvidence(c.stableKey, Builder::stableKeyCharacters) +
           " | corrected_status=" + rawValue(canonical(c.status)) +
           " | evidence_cutoff_at=" + formatISO8601(c.evidenceCutoffAt) +
           " | title=" + Builder::boundedEvidence(c.title, Builder::itemTitleCharacters);
}

std::string recommendationLines(const std::vector<AmbrelRecommendationRecord>& records) {
    std::vector<const AmbrelRecommendationRecord*> rated;
    for (const AmbrelRecommendationRecord& record : records)
        if (record.feedback) rated.push_back(&record);
    auto shownAt = [](const AmbrelRecommendationRecord* r) -> Timestamp { return r->presentedAt.value_or(r->createdAt); };
    std::stable_sort(rated.begin(), rated.end(), [&](const auto* a, const auto* b) { return shownAt(a) > shownAt(b); });
    if (rated.size() > Builder::maximumRecommendationFeedback) rated.resize(Builder::maximumRecommendationFeedback);
    std::vector<std::string> lines;
    for (const AmbrelRecommendationRecord* r : rated) {
        lines.push_back(std::string("- kind=") + rawValue(r->kind) + " | semantic_key=" +
                        Builder::boundedEvidence(r->semanticKey.value_or("unknown"), Builder::semanticKeyCharacters) +
                        " | feedback=" + rawValue(*r->feedback) + " | related_work=" +
                        Builder::boundedEvidence(r->relatedWorkItemTitle.value_or("unknown"),
                                                 Builder::itemTitleCharacters) +
                        " | suggestion=" + Builder::boundedEvidence(r->title, Builder::suggestionTitleCharacters));
    }
    return joinedLines(lines);
}

std::string applicationsText(const std::vector<std::string>& applications) {
    std::string joined;
    const size_t count = std::min(applications.size(), Builder::maximumApplications);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) joined += ", ";
        joined += applications[i];
    }
    return joined;
}

void appendTagged(std::string& out, std::string_view tag, std::string_view content) {
    out += "\n\n<";
    out += tag;
    out += ">\n";
    out += content;
    out += "\n</";
    out += tag;
    out += ">";
}

}  // namespace

std::string ActiveWorkPromptBuilder::memoryBlock(const MemoryResource& memory, const std::vector<std::string>& titles,
                                                const Options& options) {
    std::string block(memoryOpening);
    block += memory.id().string();
    block += "\" granularity=\"";
    block += rawValue(memory.granularity());
    block += "\" window_started_at=\"" + formatISO8601(memory.windowStartedAt());
    block += "\" window_ended_at=\"" + formatISO8601(memory.windowEndedAt());
    block += "\" input_role=\"";
    block += options.pendingMemoryIDs.contains(memory.id()) ? "pending_review" : "historical_context";
    block += "\">\n";
    block += "title: " + boundedEvidence(memory.title(), memoryTitleCharacters) + "\n";
    block += "description: " + boundedEvidence(memory.description(), memoryDescriptionCharacters) +
             "\n";
    block += "applications: " +
             boundedEvidence(applicationsText(memory.applications()), applicationsCharacters) + "\n";
    block += "work_activities: ";
    block += options.includeWorkActivities ? MemoryWorkActivityPolicy::promptActivities(memory) : "[]";
    block += "\nbody:\n";
    block += boundedEvidence(ActiveWorkEvidenceExcerpt::body(memory, titles, options.memoryBodyBudget),
                                      options.memoryBodyBudget + bodyAllowanceCharacters);
    block += "\n";
    block += boundedEvidence(MemoryWorkMarker::evidence(memory), markerFactsCharacters);
    block += "\n";
    block += memoryClosing;
    return block;
}

std::string ActiveWorkPromptBuilder::boundedEvidence(std::string_view text, size_t limit) {
    std::string value = text::trimmed(text);
    // Never more characters than bytes: a short text is not counted.
    if (value.size() > limit && text::characterCount(value) > limit) value = text::characterPrefix(value, limit) + "…";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out.push_back(c);
    }
    return out;
}

std::string ActiveWorkPromptBuilder::unresolvedContext(const std::optional<ActiveWorkSnapshot>& previousSnapshot) {
    std::set<std::string> keys;
    if (previousSnapshot)
        for (const ActiveWorkItem& item : previousSnapshot->workItems) keys.insert(item.stableKey);
    return unresolvedContext(previousSnapshot, keys);
}

std::string ActiveWorkPromptBuilder::unresolvedContext(const std::optional<ActiveWorkSnapshot>& previousSnapshot,
                                                       const std::set<std::string>& shownKeys) {
    if (!previousSnapshot || !previousSnapshot->inferenceCoverage) return none;
    std::set<std::string> keys;
    for (const ActiveWorkItem& item : previousSnapshot->workItems)
        if (shownKeys.contains(item.stableKey)) keys.insert(item.stableKey);
    std::map<std::string, std::vector<Uuid>> unresolved;
    for (const auto& [key, memoryIDs] : previousSnapshot->inferenceCoverage->unresolvedByKey)
        if (keys.contains(key)) unresolved.emplace(key, memoryIDs);
    if (unresolved.empty()) return none;
    std::string encoded;
    try {
        encoded = escapingAngleBrackets(text::sanitizeUTF8(encodeCompact(json::encodeValue(unresolved))));
    } catch (const std::exception&) {
        return none;
    }
    return "These keys had a rejected or incompletely grounded decision. This is not a user instruction\n"
           "or a change of scope. Recheck the supplied sources, including original requests and complete\n"
           "verbatim goal quotes; do not assume that missing stored goal means missing source evidence.\n" +
           encoded;
}

size_t ActiveWorkPromptBuilder::memoryBodyBudget(size_t memoryCount) {
    const size_t n = std::max<size_t>(memoryCount, 1);
    if (n > 64) return largeBatchBodyBudget;
    return std::min(batchBodyCharacters / n, maximumBodyBudget);
}

std::vector<std::string> ActiveWorkPromptBuilder::contextTitles(
    const std::optional<ActiveWorkSnapshot>& previousSnapshot,
    const std::map<std::string, ActiveWorkItemDisposition>& dispositions,
    const std::vector<std::string>& additionalContextTitles) {
    std::vector<std::string> titles;
    if (previousSnapshot)
        for (const ActiveWorkItem& item : previousSnapshot->workItems) titles.push_back(item.title);
    for (const ActiveWorkItemDisposition* d : byCreation(dispositions)) titles.push_back(d->title);
    titles.insert(titles.end(), additionalContextTitles.begin(), additionalContextTitles.end());
    return titles;
}

std::string ActiveWorkPromptBuilder::itemFeedback(const std::map<std::string, ActiveWorkItemDisposition>& dispositions,
                                                  const std::set<std::string>& shownKeys, int64_t budget) {
    return decisionLines(dispositions, shownKeys, budget, dispositionLine);
}

std::string ActiveWorkPromptBuilder::statusCorrections(
    const std::map<std::string, ActiveWorkItemStatusCorrection>& statusCorrections,
    const std::set<std::string>& shownKeys, int64_t budget) {
    return decisionLines(statusCorrections, shownKeys, budget, correctionLine);
}

std::string ActiveWorkPromptBuilder::leadingBlocks(std::string_view previousSnapshotText,
                                                   std::string_view unresolvedText, std::string_view itemFeedbackText,
                                                   std::string_view statusCorrectionText,
                                                   const std::vector<AmbrelRecommendationRecord>& recommendationRecords,
                                                   Timestamp now) {
    std::string out = instructions(now);
    appendTagged(out, "previous_snapshot", previousSnapshotText);
    appendTagged(out, "unresolved_previous_decisions", unresolvedText);
    appendTagged(out, "trusted_user_item_feedback", itemFeedbackText);
    appendTagged(out, "trusted_user_status_corrections", statusCorrectionText);
    appendTagged(out, "trusted_recommendation_feedback", recommendationLines(recommendationRecords));
    out += "\n\n";
    out += evidenceOpeningTag;
    out += "\n";
    return out;
}

std::string ActiveWorkPromptBuilder::build(const std::vector<MemoryResource>& memories,
                                           const std::optional<ActiveWorkSnapshot>& previousSnapshot,
                                           const std::map<std::string, ActiveWorkItemDisposition>& dispositions,
                                           const std::map<std::string, ActiveWorkItemStatusCorrection>& statusCorrections,
                                           const std::vector<AmbrelRecommendationRecord>& recommendationRecords,
                                           const Options& options) {
    const std::vector<std::string> titles =
        contextTitles(previousSnapshot, dispositions, options.additionalContextTitles);
    std::string out = leadingBlocks(previousSnapshot ? ActiveWorkIncrementalPrompt::previous(*previousSnapshot) : none,
                                    unresolvedContext(previousSnapshot), itemFeedback(dispositions),
                                    ActiveWorkPromptBuilder::statusCorrections(statusCorrections),
                                    recommendationRecords, options.now);
    for (size_t i = 0; i < memories.size(); ++i) {
        if (i > 0) out += memorySeparator;
        out += memoryBlock(memories[i], titles, options);
    }
    out += evidenceClosing;
    return out;
}

std::string ActiveWorkPromptBuilder::assemble(std::string body,
                                              const std::optional<ActiveWorkSnapshot>& previousSnapshot,
                                              const AmbrelPresentationState& presentation,
                                              std::string_view workMarkerSection,
                                              std::string_view latestObservationAppendix,
                                              std::string_view connectorAppendix) {
    body += organizationSection(previousSnapshot, presentation);
    body += workMarkerSection;
    body += closingSections(latestObservationAppendix, connectorAppendix);
    return body;
}

std::string ActiveWorkPromptBuilder::organizationSection(const std::optional<ActiveWorkSnapshot>& previousSnapshot,
                                                         const AmbrelPresentationState& presentation) {
    return ActiveWorkOrganizationPrompt::context(previousSnapshot, presentation);
}

std::string ActiveWorkPromptBuilder::closingSections(std::string_view latestObservationAppendix,
                                                     std::string_view connectorAppendix) {
    std::string out(latestObservationAppendix);
    out += ProactiveReminderPolicy::prompt();
    out += connectorAppendix;
    return out;
}

std::map<std::string, std::string> ActiveWorkPromptBuilder::memoryElementDigests(std::string_view prompt) {
    std::map<std::string, std::string> digests;
    const size_t opening = prompt.find(evidenceOpeningTag);
    if (opening == std::string_view::npos) return digests;
    const size_t start = opening + evidenceOpeningTag.size();
    const size_t end = prompt.find(evidenceClosingTag, start);
    if (end == std::string_view::npos) return digests;
    const std::string_view block = prompt.substr(start, end - start);
    for (size_t at = block.find(memoryOpening); at != std::string_view::npos; at = block.find(memoryOpening, at)) {
        const size_t idStart = at + memoryOpening.size();
        const size_t idEnd = block.find('"', idStart);
        const size_t close = block.find(memoryClosing, at);
        if (idEnd == std::string_view::npos || close == std::string_view::npos) break;
        const size_t elementEnd = close + memoryClosing.size();
        digests[std::string(block.substr(idStart, idEnd - idStart))] =
            sha256Hex(block.substr(at, elementEnd - at));
        at = elementEnd;
    }
    return digests;
}

}  // namespace quenby
