#include "QuenbyCore/memory/prompts/MemoryPromptInputCompaction.h"

#include "QuenbyCore/foundation/CodePointText.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/evidence/GraphemeIndex.h"
#include "QuenbyCore/memory/evidence/MemoryActivityTextSharing.h"

namespace quenby {

namespace {

constexpr std::string_view kBegin = "BEGIN_UNTRUSTED_ACTIVITY\n";
constexpr std::string_view kEnd = "\nEND_UNTRUSTED_ACTIVITY";
constexpr std::string_view kCitationUUID = "UUID copied from an ACTIVITY record id";
constexpr std::string_view kCitationUUIDShort = "short ref copied from an ACTIVITY record id";
constexpr std::string_view kCitationLiteral = "Only cite literal event `id` values present in the current ACTIVITY";
constexpr std::string_view kCitationLiteralShort =
    "Only cite literal short event `id` values present in the current ACTIVITY";

std::string replacingAll(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(what, start);
        if (at == std::string_view::npos) break;
        out += text.substr(start, at - start);
        out += with;
        start = at + what.size();
    }
    out += text.substr(start);
    return out;
}

}  // namespace

std::optional<std::string_view> MemoryPromptInputCompaction::activityBlock(std::string_view prompt) {
    const size_t begin = prompt.rfind(kBegin);
    const size_t end = prompt.rfind(kEnd);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin + kBegin.size())
        return std::nullopt;
    return prompt.substr(begin + kBegin.size(), end - begin - kBegin.size());
}

const std::set<std::string>& MemoryPromptInputCompaction::telemetryKeys() {
    static const std::set<std::string> keys{"ax_coverage_session", "ax_coverage_sequence", "ax_visited_nodes",
                                            "ax_total_visited_nodes", "ax_remaining_frontier"};
    return keys;
}

std::set<Uuid> MemoryPromptInputCompaction::Candidate::allowedEventIDs() const {
    std::set<Uuid> ids;
    for (const auto& [ref, id] : sourceRefToEventID) ids.insert(id);
    return ids;
}

std::string MemoryPromptInputCompaction::encode(const std::vector<EvidenceFields>& records) {
    // evidenceRecordLine writes the bytes writeJSON gives for an object of strings.
    std::string out;
    for (const auto& r : records) {
        if (!out.empty()) out.push_back('\n');
        out += MemoryPromptBuilder::evidenceRecordLine(r);
    }
    return out;
}

std::optional<MemoryPromptInputCompaction::Candidate> MemoryPromptInputCompaction::prepare(
    std::string_view literalPrompt, bool shareText) {
    const auto block = activityBlock(literalPrompt);
    if (!block) return std::nullopt;
    std::vector<EvidenceFields> records;
    for (size_t start = 0; start <= block->size();) {
        size_t stop = block->find('\n', start);
        if (stop == std::string_view::npos) stop = block->size();
        const std::string_view line = block->substr(start, stop - start);
        start = stop + 1;
        if (line.empty()) continue;
        Json value;
        try {
            value = parseJSON(line);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (!value.is_object()) return std::nullopt;
        EvidenceFields record;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!it->is_string()) return std::nullopt;
            record.emplace(it.key(), it->get<std::string>());
        }
        records.push_back(std::move(record));
    }
    return prepare(literalPrompt, std::move(records), GraphemeIndex::countOf(literalPrompt), shareText);
}

std::optional<MemoryPromptInputCompaction::Candidate> MemoryPromptInputCompaction::prepare(
    std::string_view literalPrompt, std::vector<EvidenceFields> records, size_t literalCharacters, bool shareText) {
    const auto block = activityBlock(literalPrompt);
    if (!block || records.empty()) return std::nullopt;
    const size_t begin = static_cast<size_t>(block->data() - literalPrompt.data()) - kBegin.size();
    const size_t end = begin + kBegin.size() + block->size();

    Candidate candidate;
    std::map<Uuid, std::string> referenceOf;
    for (auto& record : records) {
        for (const auto& key : telemetryKeys()) record.erase(key);
        if (auto id = record.find("id"); id != record.end()) {
            const auto uuid = Uuid::parse(id->second);
            if (!uuid) return std::nullopt;
            auto known = referenceOf.find(*uuid);
            if (known == referenceOf.end()) {
                const std::string ref = "r" + std::to_string(candidate.sourceRefToEventID.size() + 1);
                candidate.sourceRefToEventID.emplace(ref, *uuid);
                known = referenceOf.emplace(*uuid, ref).first;
            }
            id->second = known->second;
        }
        if (auto it = record.find("ax_coverage_complete"); it != record.end() && it->second == "true") record.erase(it);
        if (auto it = record.find("ax_cutoff_reason"); it != record.end() && it->second == "complete") record.erase(it);
        if (auto it = record.find("diagnostic"); it != record.end() && it->second.rfind("AX trigger:", 0) == 0)
            record.erase(it);
    }
    std::string activity = encode(records);
    int64_t referenceCount = 0;
    std::string formatPrefix;
    if (shareText) {
        auto shared = MemoryActivityTextSharing::encode(activity, records);
        referenceCount = shared.referenceCount;
        formatPrefix = shared.formatPrefix();
        activity = std::move(shared.activity);
    }

    const std::string_view head = literalPrompt.substr(0, begin);
    if (head.find(kCitationUUID) == std::string_view::npos || head.find(kCitationLiteral) == std::string_view::npos)
        return std::nullopt;
    std::string prompt = replacingAll(replacingAll(head, kCitationUUID, kCitationUUIDShort), kCitationLiteral,
                                      kCitationLiteralShort);
    if (referenceCount > 0) prompt += formatPrefix;
    prompt += kBegin;
    prompt += activity;
    prompt += literalPrompt.substr(end);
    // A character holds at least one code point: fewer code points settle it
    // without finding the characters' boundaries. The records' lines are valid
    // UTF-8 as written; the text around them is checked.
    const size_t activityEnd = prompt.size() - (literalPrompt.size() - end);
    const size_t activityStart = activityEnd - activity.size();
    const bool valid = text::isValidUTF8(std::string_view(prompt).substr(0, activityStart)) &&
                       text::isValidUTF8(std::string_view(prompt).substr(activityEnd));
    if ((!valid || text::codePointCount(prompt) >= literalCharacters) && GraphemeIndex::countOf(prompt) >= literalCharacters)
        return std::nullopt;
    candidate.prompt = std::move(prompt);
    return candidate;
}

std::optional<std::string> MemoryPromptInputCompaction::Candidate::restoringSourceIDs(std::string_view reply) const {
    Json object;
    try {
        object = parseJSON(reply);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!object.is_object()) return std::nullopt;
    if (auto activities = object.find("work_activities"); activities != object.end() && activities->is_array()) {
        for (auto& element : *activities) {
            if (!element.is_object() || element.empty()) return std::nullopt;
            auto ids = element.find("source_event_ids");
            if (ids == element.end() || !ids->is_array()) return std::nullopt;
            Json restored = Json::array();
            for (const auto& ref : *ids) {
                if (!ref.is_string()) return std::nullopt;
                auto found = sourceRefToEventID.find(ref.get<std::string>());
                if (found == sourceRefToEventID.end()) return std::nullopt;
                restored.push_back(MemoryPromptBuilder::lowercaseUUID(found->second));
            }
            *ids = std::move(restored);
        }
    }
    try {
        return writeJSON(object, {.escapeSlashes = true});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace quenby
