#include "QuenbyCore/memory/prompts/MemoryResponseParser.h"

#include <optional>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::MemoryResponseParser {
namespace {

using text::isWhitespaceOrNewline;

std::optional<size_t> nextNonWhitespaceIndex(size_t after, const std::u32string& u) {
    for (size_t j = after + 1; j < u.size(); ++j)
        if (!isWhitespaceOrNewline(u[j])) return j;
    return std::nullopt;
}

bool quoteTerminatesJSONString(size_t i, const std::u32string& u) {
    if (i + 1 >= u.size()) return true;
    const auto next = nextNonWhitespaceIndex(i, u);
    if (!next) return true;
    const char32_t c = u[*next];
    if (c == U':' || c == U'}' || c == U']') return true;
    if (c == U',') {
        const auto afterComma = nextNonWhitespaceIndex(*next, u);
        if (!afterComma) return true;
        const char32_t d = u[*afterComma];
        return d == U'"' || d == U'}' || d == U']';
    }
    return false;
}

// The slice from the first "{" through the last "}", or the text itself.
std::string braceSlice(const std::string& text) {
    const auto first = text.find('{');
    const auto last = text.rfind('}');
    if (first == std::string::npos || last == std::string::npos || last < first) return text;
    return text.substr(first, last - first + 1);
}

std::optional<Json> jsonData(const std::string& text);

// A strict parse; a JSON string holding "{" is unwrapped when an object can be
// located inside it.
std::optional<Json> validJSONData(const std::string& candidate) {
    std::optional<Json> value = parseJSONIfWellFormed(candidate);
    if (!value) return std::nullopt;
    if (value->is_string()) {
        const auto& inner = value->get_ref<const std::string&>();
        if (inner.find('{') != std::string::npos) {
            if (auto located = jsonData(inner)) return located;
        }
    }
    return value;
}

std::optional<Json> jsonData(const std::string& text) {
    if (auto v = validJSONData(text)) return v;
    const std::string slice = braceSlice(text);
    if (auto v = validJSONData(slice)) return v;
    const std::string escaped = escapingUnescapedStringQuotes(slice);
    if (auto v = validJSONData(escaped)) return v;
    return validJSONData(removingTrailingCommas(escaped));
}

std::optional<std::string> nonempty(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    auto t = text::trimmed(*value);
    if (t.empty()) return std::nullopt;
    return t;
}

// The five reply keys, decoded as a strict decoder would: a present non-null
// value of the wrong type fails the whole envelope.
struct Envelope {
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::vector<std::string>> applications;
    std::optional<MemorySuggestion> suggestion;
    std::string body;
};

std::optional<Envelope> decodeEnvelope(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    try {
        Envelope e;
        e.title = json::optional<std::string>(value, "title");
        e.description = json::optional<std::string>(value, "description");
        e.applications = json::optional<std::vector<std::string>>(value, "applications");
        e.suggestion = json::optional<MemorySuggestion>(value, "suggestion");
        e.body = json::require<std::string>(value, "body");
        return e;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<Uuid>> uuidArray(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<Uuid> out;
    out.reserve(value.size());
    for (const auto& e : value) {
        if (!e.is_string()) return std::nullopt;
        auto id = Uuid::parse(e.get_ref<const std::string&>());
        if (!id) return std::nullopt;
        out.push_back(*id);
    }
    return out;
}

const std::string* stringMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

std::optional<MemoryWorkActivityCandidate> parseActivity(const Json& element,
                                                         const std::map<std::string, Uuid>& references) {
    if (!element.is_object()) return std::nullopt;
    const std::string* title = stringMember(element, "title");
    const std::string* summary = stringMember(element, "summary");
    auto ids = element.find("source_event_ids");
    if (ids == element.end() || !ids->is_array()) return std::nullopt;
    MemoryWorkActivityCandidate candidate;
    if (!references.empty()) {
        for (const auto& entry : *ids) {
            if (!entry.is_string()) return std::nullopt;
            auto found = references.find(entry.get_ref<const std::string&>());
            if (found == references.end()) return std::nullopt;
            candidate.sourceEventIDs.push_back(found->second);
        }
    } else {
        auto parsed = uuidArray(*ids);
        if (!parsed) return std::nullopt;
        candidate.sourceEventIDs = std::move(*parsed);
    }
    if (!title || !summary) return std::nullopt;
    candidate.title = *title;
    candidate.summary = *summary;
    return candidate;
}

std::vector<MemoryWorkActivityCandidate> parseActivities(const Json& object,
                                                         const std::map<std::string, Uuid>& references) {
    std::vector<MemoryWorkActivityCandidate> out;
    auto list = object.find("work_activities");
    if (list == object.end() || !list->is_array()) return out;
    const size_t count = std::min(list->size(), maximumListElements);
    for (size_t i = 0; i < count; ++i)
        if (auto c = parseActivity((*list)[i], references)) out.push_back(std::move(*c));
    return out;
}

std::optional<Uuid> resolveReference(const std::string& reference, const std::map<std::string, Uuid>& references) {
    if (references.empty()) return Uuid::parse(reference);
    auto found = references.find(reference);
    if (found == references.end()) return std::nullopt;
    return found->second;
}

std::vector<MemoryMarkerContextCandidate> parseMarkerContexts(const Json& object,
                                                              const std::map<std::string, Uuid>& references) {
    std::vector<MemoryMarkerContextCandidate> out;
    auto list = object.find("marker_contexts");
    if (list == object.end() || !list->is_array()) return out;
    for (const auto& element : *list)
        if (!element.is_object()) return out;
    const size_t count = std::min(list->size(), maximumListElements);
    for (size_t i = 0; i < count; ++i) {
        const Json& element = (*list)[i];
        const std::string* markerID = stringMember(element, "marker_id");
        const std::string* observation = stringMember(element, "observation");
        auto ids = element.find("source_event_ids");
        if (!markerID || !observation || ids == element.end() || !ids->is_array()) continue;
        if (ids->size() > maximumMarkerReferences) continue;
        MemoryMarkerContextCandidate candidate{*markerID, text::trimmed(*observation), {}};
        bool resolved = true;
        for (const auto& entry : *ids) {
            if (!entry.is_string()) {
                resolved = false;
                break;
            }
            auto id = resolveReference(entry.get_ref<const std::string&>(), references);
            if (!id) {
                resolved = false;
                break;
            }
            candidate.sourceEventIDs.push_back(*id);
        }
        if (resolved) out.push_back(std::move(candidate));
    }
    return out;
}

bool isEscapable(char32_t c) {
    switch (c) {
        case U'"': case U'\\': case U'/': case U'b': case U'f': case U'n': case U'r': case U't': case U'u':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string escapingUnescapedStringQuotes(std::string_view input) {
    const std::u32string u = text::toUTF32(input);
    std::u32string out;
    out.reserve(input.size() + 16);
    bool inString = false;
    bool escapeNext = false;
    for (size_t i = 0; i < u.size(); ++i) {
        const char32_t c = u[i];
        if (!inString) {
            out.push_back(c);
            if (c == U'"') inString = true;
        } else if (escapeNext) {
            out.push_back(c);
            escapeNext = false;
        } else if (c == U'\\') {
            if (i + 1 < u.size() && isEscapable(u[i + 1])) {
                out.push_back(c);
                escapeNext = true;
            } else {
                out += U"\\\\";
            }
        } else if (c == U'\n') {
            out += U"\\n";
        } else if (c == U'\r') {
            out += U"\\r";
        } else if (c == U'\t') {
            out += U"\\t";
        } else if (c == U'"') {
            if (quoteTerminatesJSONString(i, u)) {
                out.push_back(c);
                inString = false;
            } else {
                out += U"\\\"";
            }
        } else {
            out.push_back(c);
        }
    }
    return text::toUTF8(out);
}

std::string removingTrailingCommas(std::string_view input) {
    const std::u32string u = text::toUTF32(input);
    std::u32string out;
    out.reserve(u.size());
    bool inString = false;
    bool escapeNext = false;
    for (size_t i = 0; i < u.size(); ++i) {
        const char32_t c = u[i];
        if (inString) {
            out.push_back(c);
            if (escapeNext) {
                escapeNext = false;
            } else if (c == U'\\') {
                escapeNext = true;
            } else if (c == U'"') {
                inString = false;
            }
        } else if (c == U'"') {
            out.push_back(c);
            inString = true;
        } else if (c == U',' && i + 1 < u.size()) {
            const auto next = nextNonWhitespaceIndex(i, u);
            if (next && (u[*next] == U'}' || u[*next] == U']')) continue;
            out.push_back(c);
        } else {
            out.push_back(c);
        }
    }
    return text::toUTF8(out);
}

std::string strippedMarkdownFence(std::string_view input) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (true) {
        const size_t end = input.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(input.substr(start));
            break;
        }
        lines.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    size_t first = 0;
    size_t last = lines.size();
    if (text::trimmed(lines.front()).starts_with("```")) first = 1;
    if (last > first && text::trimmed(lines[last - 1]) == "```") --last;
    std::string joined;
    for (size_t i = first; i < last; ++i) {
        if (i > first) joined += '\n';
        joined += lines[i];
    }
    return text::trimmed(joined);
}

ParsedMemoryResponse parse(std::string_view reply, const std::vector<std::string>& fallbackApplications,
                           const std::map<std::string, Uuid>& sourceEventIDsByReference) {
    const std::string trimmedReply = text::trimmed(reply);  // also replaces invalid UTF-8

    if (auto located = jsonData(trimmedReply)) {
        if (auto envelope = decodeEnvelope(*located)) {
            auto title = nonempty(envelope->title);
            auto description = nonempty(envelope->description);
            auto body = text::trimmed(envelope->body);
            if (title && description && !body.empty()) {
                ParsedMemoryResponse result;
                result.title = std::move(title);
                result.description = std::move(description);
                if (envelope->applications)
                    for (auto& a : *envelope->applications)
                        if (!a.empty()) result.applications.push_back(std::move(a));
                if (result.applications.empty()) result.applications = fallbackApplications;
                result.suggestion = std::move(envelope->suggestion);
                result.body = std::move(body);
                result.isStructured = true;
                result.workActivities = parseActivities(*located, sourceEventIDsByReference);
                result.markerContexts = parseMarkerContexts(*located, sourceEventIDsByReference);
                return result;
            }
        }
    }

    ParsedMemoryResponse result;
    result.applications = fallbackApplications;
    result.body = strippedMarkdownFence(trimmedReply);
    return result;
}

}  // namespace quenby::MemoryResponseParser
