#include "QuenbyCore/memory/evidence/MemoryActivityCodec.h"

#include <algorithm>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/memory/evidence/GraphemeIndex.h"

namespace quenby {

namespace {

const char* reasonText(MemoryActivityCodec::DecodingError::Reason r) {
    using R = MemoryActivityCodec::DecodingError::Reason;
    switch (r) {
        case R::malformedRecord: return "malformedRecord";
        case R::invalidContext: return "invalidContext";
        case R::unknownContext: return "unknownContext";
        case R::conflictingContext: return "conflictingContext";
    }
    return "";
}

bool isContextKey(const std::string& key) {
    const auto& keys = MemoryActivityCodec::contextKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

EvidenceFields contextPart(const EvidenceFields& record) {
    EvidenceFields part;
    for (const auto& key : MemoryActivityCodec::contextKeys())
        if (auto it = record.find(key); it != record.end()) part.insert(*it);
    return part;
}

// One line as a flat record of strings: the parser's error for text that is not
// a JSON object or array, malformedRecord for anything but an object of strings.
EvidenceFields parseRecordLine(std::string_view line) {
    Json value = parseJSON(line);
    if (!value.is_object() && !value.is_array()) throw DecodingError("malformed JSON: top level is not a container");
    if (!value.is_object())
        throw MemoryActivityCodec::DecodingError(MemoryActivityCodec::DecodingError::Reason::malformedRecord);
    EvidenceFields record;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it->is_string())
            throw MemoryActivityCodec::DecodingError(MemoryActivityCodec::DecodingError::Reason::malformedRecord);
        record.emplace(it.key(), it->get<std::string>());
    }
    return record;
}

}  // namespace

MemoryActivityCodec::DecodingError::DecodingError(Reason reason)
    : std::runtime_error(std::string("MemoryActivityCodec.DecodingError.") + reasonText(reason)), reason_(reason) {}

const std::vector<std::string>& MemoryActivityCodec::contextKeys() {
    static const std::vector<std::string> keys{"app", "bundle", "window", "url", "target", "role"};
    return keys;
}

std::string MemoryActivityCodec::encode(const EvidenceFields& record) {
    return MemoryPromptBuilder::evidenceRecordLine(record);
}

std::string MemoryActivityCodec::pack(const std::vector<EvidenceFields>& records) {
    return Encoder(records).render(records);
}

std::vector<EvidenceFields> MemoryActivityCodec::decode(std::string_view text) {
    using R = DecodingError::Reason;
    std::vector<EvidenceFields> out;
    std::map<std::string, EvidenceFields> definitions;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        EvidenceFields record = parseRecordLine(line);
        if (record.empty()) {
            out.push_back(std::move(record));
            continue;
        }
        if (auto def = record.find("context_definition"); def != record.end()) {
            const std::string label = def->second;
            record.erase(def);
            if (label.empty() || definitions.count(label) || record.empty()) throw DecodingError(R::invalidContext);
            for (const auto& [k, v] : record)
                if (!isContextKey(k)) throw DecodingError(R::invalidContext);
            definitions.emplace(label, std::move(record));
            continue;
        }
        if (auto ref = record.find("context_ref"); ref != record.end()) {
            auto d = definitions.find(ref->second);
            if (d == definitions.end()) throw DecodingError(R::unknownContext);
            record.erase(ref);
            EvidenceFields full = d->second;
            for (auto& [k, v] : record)
                if (!full.emplace(k, v).second) throw DecodingError(R::conflictingContext);
            out.push_back(std::move(full));
            continue;
        }
        out.push_back(std::move(record));
    }
    return out;
}

MemoryActivityCodec::Encoder::Encoder(const std::vector<EvidenceFields>& records) {
    // Context key to the records of that place, in input order; keys visited ascending.
    std::map<std::string, std::vector<const EvidenceFields*>> groups;
    for (const auto& r : records) groups[key(r)].push_back(&r);
    for (const auto& [contextKey, group] : groups) {
        if (group.size() < 2) continue;
        EvidenceFields definition = contextPart(*group.front());
        if (definition.empty()) continue;
        const std::string label = "c" + std::to_string(definitions_.size() + 1);
        definition["context_definition"] = label;
        const std::string definitionLine = encode(definition);
        size_t literal = 0;
        size_t packed = GraphemeIndex::countOf(definitionLine) + 1;
        for (const auto* r : group) {
            literal += GraphemeIndex::countOf(encode(*r)) + 1;
            packed += GraphemeIndex::countOf(encode(referencing(*r, label))) + 1;
        }
        if (packed < literal) {
            definitions_.push_back(definitionLine);
            labels_.emplace(contextKey, label);
        }
    }
}

std::string MemoryActivityCodec::Encoder::record(const EvidenceFields& r) const {
    if (!labels_.empty())
        if (auto it = labels_.find(key(r)); it != labels_.end()) return encode(referencing(r, it->second));
    return encode(r);
}

std::string MemoryActivityCodec::Encoder::render(const std::vector<EvidenceFields>& records) const {
    std::string out;
    bool first = true;
    auto append = [&](const std::string& line) {
        if (!first) out.push_back('\n');
        first = false;
        out += line;
    };
    for (const auto& d : definitions_) append(d);
    for (const auto& r : records) append(record(r));
    return out;
}

std::string MemoryActivityCodec::Encoder::key(const EvidenceFields& record) { return encode(contextPart(record)); }

EvidenceFields MemoryActivityCodec::Encoder::referencing(const EvidenceFields& record, const std::string& label) {
    EvidenceFields out;
    for (const auto& [k, v] : record)
        if (!isContextKey(k)) out.emplace(k, v);
    out["context_ref"] = label;
    return out;
}

}  // namespace quenby
