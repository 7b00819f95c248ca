#include "QuenbyCore/memory/store/MemoryResource.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "QuenbyCore/foundation/CodePointText.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/store/LocalizedDateText.h"
#include "QuenbyCore/memory/prompts/MemoryResponseParser.h"

namespace quenby {
namespace {

// A value as a standard serialiser writes one string: "/" escaped, other
// characters unescaped; "" when the text cannot be serialised.
std::string frontMatterString(const std::string& value) {
    if (!text::isValidUTF8(value)) return "\"\"";
    try {
        return writeJSON(Json(value), {.escapeSlashes = true});
    } catch (const std::exception&) {
        return "\"\"";
    }
}

bool startsWithCaseInsensitiveASCII(std::string_view text, size_t at, std::string_view lowerMarker) {
    if (at + lowerMarker.size() > text.size()) return false;
    for (size_t i = 0; i < lowerMarker.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerMarker[i]) return false;
    }
    return true;
}

std::optional<size_t> lastCaseInsensitive(std::string_view text, std::string_view lowerMarker) {
    if (text.size() < lowerMarker.size()) return std::nullopt;
    for (size_t at = text.size() - lowerMarker.size() + 1; at-- > 0;)
        if (startsWithCaseInsensitiveASCII(text, at, lowerMarker)) return at;
    return std::nullopt;
}

bool isBlank(int32_t codePoint) { return text::isWhitespaceOrNewline(static_cast<char32_t>(codePoint)); }

// The text trimmed as text::trimmed trims it; valid text loses its ends in
// place, so text that needs no trimming is neither copied nor moved.
void trim(std::string& s) {
    if (!text::isValidUTF8(s)) {
        s = text::trimmed(s);
        return;
    }
    const std::string_view kept = text::trimmingCodePoints(s, isBlank);
    if (kept.size() == s.size()) return;
    const auto begin = static_cast<size_t>(kept.data() - s.data());
    s.erase(begin + kept.size());
    s.erase(0, begin);
}

// Whether the text, trimmed, starts with `prefix`; reads without a copy.
bool startsTrimmedWith(std::string_view s, std::string_view prefix) {
    if (text::isValidUTF8(s)) return text::trimmingCodePoints(s, isBlank).starts_with(prefix);
    return text::trimmed(s).starts_with(prefix);
}

// Trimmed and cut to `limit` characters; empty when nothing is left. A cut can
// end on a blank, so the cut text is trimmed again: the stored text must come
// back unchanged when it is read and cleaned once more.
void trimAndCut(std::optional<std::string>& value, size_t limit) {
    if (!value) return;
    trim(*value);
    // Never more characters than bytes: a text within the count is whole.
    if (value->size() <= limit) return;
    *value = text::characterPrefix(*value, limit);
    trim(*value);
}

// The cleaned title and description (see cleanedTitle and cleanedDescription),
// made in place.
void cleanTitle(std::optional<std::string>& title, Timestamp fallbackDate) {
    trimAndCut(title, MemoryResource::maximumTitleCharacters);
    if (!title || title->empty()) title = "Activity " + localizedDateText::abbreviatedDateShortTime(fallbackDate);
}

void cleanDescription(std::optional<std::string>& description, std::string_view markdown) {
    trimAndCut(description, MemoryResource::maximumDescriptionCharacters);
    if (description && !description->empty()) return;
    std::string chosen = "Activity memory";
    size_t start = 0;
    while (start <= markdown.size()) {
        size_t end = markdown.find('\n', start);
        if (end == std::string_view::npos) end = markdown.size();
        const std::string line = text::trimmed(markdown.substr(start, end - start));
        if (!line.empty() && !line.starts_with("#")) {
            chosen = line;
            break;
        }
        start = end + 1;
    }
    description = std::move(chosen);
    trimAndCut(description, MemoryResource::maximumDescriptionCharacters);
}

}  // namespace

MemoryResource::MemoryResource(Fields fields) {
    cleanTitle(fields.title, fields.windowStartedAt);
    cleanDescription(fields.description, fields.markdown);

    auto& applications = fields.applications;
    applications.erase(std::remove(applications.begin(), applications.end(), std::string()), applications.end());
    std::sort(applications.begin(), applications.end());
    applications.erase(std::unique(applications.begin(), applications.end()), applications.end());

    removeRepeats(fields.sourceEventIDs);
    removeRepeats(fields.sourceSegmentPaths);
    removeRepeats(fields.sourceMemoryIDs);
    removeRepeats(fields.sourceMemoryPaths);
    trim(fields.markdown);

    // A name that could leave the resources folder is never used as a path.
    if (!fields.resourceFilename || !isPlainFileName(*fields.resourceFilename))
        fields.resourceFilename = makeFilename(fields.windowStartedAt, fields.id, fields.granularity);
    f_ = std::make_shared<const Fields>(std::move(fields));
}

std::vector<std::string> MemoryResource::citationPaths() const {
    std::vector<std::string> all = f_->sourceSegmentPaths;
    all.insert(all.end(), f_->sourceMemoryPaths.begin(), f_->sourceMemoryPaths.end());
    removeRepeats(all);
    return all;
}

std::string MemoryResource::documentMarkdown() const {
    std::string out = "---\n";
    out += "title: " + frontMatterString(title()) + "\n";
    out += "description: " + frontMatterString(description()) + "\n";
    out += "applications: [";
    for (size_t i = 0; i < f_->applications.size(); ++i) {
        if (i > 0) out += ", ";
        out += frontMatterString(f_->applications[i]);
    }
    out += "]\n";
    out += std::string("granularity: ") + rawValue(f_->granularity) + "\n";
    out += "window_started_at: " + frontMatterString(formatISO8601(f_->windowStartedAt)) + "\n";
    out += "window_ended_at: " + frontMatterString(formatISO8601(f_->windowEndedAt)) + "\n";
    out += "provider_id: " + frontMatterString(f_->providerID) + "\n";
    out += "event_count: " + std::to_string(f_->eventCount) + "\n";
    if (f_->suggestion) {
        out += "suggestion:\n";
        out += "  type: " + frontMatterString(f_->suggestion->type) + "\n";
        out += "  name: " + frontMatterString(f_->suggestion->name) + "\n";
        out += "  description: " + frontMatterString(f_->suggestion->description) + "\n";
    }
    out += "---";
    out += "\n\n";
    out += removingGeneratedCitations(f_->markdown);
    const auto citations = citationPaths();
    if (!citations.empty()) {
        out += "\n\n## Citations\n\n";
        for (size_t i = 0; i < citations.size(); ++i) {
            if (i > 0) out += '\n';
            out += "- " + citations[i];
        }
    }
    return text::trimmed(out) + "\n";
}

std::string MemoryResource::cleanedTitle(const std::optional<std::string>& title, Timestamp fallbackDate) {
    std::optional<std::string> cleaned = title;
    cleanTitle(cleaned, fallbackDate);
    return std::move(*cleaned);
}

std::string MemoryResource::cleanedDescription(const std::optional<std::string>& description,
                                               std::string_view markdown) {
    std::optional<std::string> cleaned = description;
    cleanDescription(cleaned, markdown);
    return std::move(*cleaned);
}

std::string MemoryResource::makeFilename(Timestamp date, const Uuid& id, MemoryGranularity granularity) {
    const std::time_t seconds = static_cast<std::time_t>(date.wholeUnixSeconds());
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string shortID;
    const std::string canonical = id.string();
    for (size_t i = 0; i < 4 && i < canonical.size(); ++i) {
        const char c = canonical[i];
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v >= 0) shortID.push_back(static_cast<char>('A' + v));
    }
    return std::string(stamp) + "-" + shortID + "-" + rawValue(granularity) + "-memory-summary.md";
}

std::string MemoryResource::removingGeneratedCitations(std::string_view markdown) {
    for (std::string_view marker : {std::string_view("\n## citations"), std::string_view("\n# citations")}) {
        if (auto at = lastCaseInsensitive(markdown, marker)) return text::trimmed(markdown.substr(0, *at));
    }
    return text::trimmed(markdown);
}

bool MemoryResource::isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<MemoryResource::RecoveredResponse> MemoryResource::recoveredStructuredResponse(
    const std::optional<std::string>& title, const std::optional<std::string>& description,
    const std::vector<std::string>& applications, const std::string& markdown) {
    if (!title || !startsTrimmedWith(*title, "Activity ")) return std::nullopt;
    if (!(description && startsTrimmedWith(*description, "```")) && !markdown.starts_with("```")) return std::nullopt;
    auto parsed = MemoryResponseParser::parse(markdown, applications, {});
    if (!parsed.title || text::trimmed(*parsed.title).empty() || parsed.body == markdown) return std::nullopt;
    return RecoveredResponse{*parsed.title, parsed.description ? parsed.description : description,
                             parsed.applications, parsed.suggestion, parsed.body};
}

Json memoryResourceToJSON(const MemoryResource& m) {
    Json j = Json::object();
    json::put(j, "id", m.id());
    json::put(j, "createdAt", m.createdAt());
    json::put(j, "windowStartedAt", m.windowStartedAt());
    json::put(j, "windowEndedAt", m.windowEndedAt());
    json::put(j, "granularity", m.granularity());
    json::put(j, "providerID", m.providerID());
    json::put(j, "eventCount", m.eventCount());
    json::put(j, "title", m.title());
    json::put(j, "description", m.description());
    json::put(j, "applications", m.applications());
    json::putOptional(j, "suggestion", m.suggestion());
    json::put(j, "sourceEventIDs", m.sourceEventIDs());
    json::put(j, "sourceSegmentPaths", m.sourceSegmentPaths());
    json::put(j, "sourceMemoryIDs", m.sourceMemoryIDs());
    json::put(j, "sourceMemoryPaths", m.sourceMemoryPaths());
    json::putOptional(j, "workActivities", m.workActivities());
    json::putOptional(j, "workMarkers", m.workMarkers());
    json::put(j, "markdown", m.markdown());
    json::put(j, "resourceFilename", m.resourceFilename());
    return j;
}

namespace {

// The members an index record is read from, in ascending order.
constexpr std::array<std::string_view, 19> kMemberKeys{
    "applications",   "createdAt",         "description",        "eventCount",     "granularity",
    "id",             "markdown",          "providerID",         "resourceFilename", "sourceEventIDs",
    "sourceMemoryIDs", "sourceMemoryPaths", "sourceSegmentPaths", "suggestion",     "title",
    "windowEndedAt",  "windowStartedAt",   "workActivities",     "workMarkers"};
static_assert(std::ranges::is_sorted(kMemberKeys));

// A member of the record by name; a name that is not in kMemberKeys does not compile.
struct Member {
    consteval Member(const char* name) : key(name) {
        const auto at = std::ranges::lower_bound(kMemberKeys, key);
        if (at == kMemberKeys.end() || *at != key) throw "not a member of an index record";
        slot = static_cast<size_t>(at - kMemberKeys.begin());
    }
    std::string_view key;
    size_t slot = 0;
};

// The record's members, found in one pass over its keys instead of a search
// per member; null where the record lacks one.
template <class J>
class Members {
public:
    explicit Members(J& object) {
        // An object lists its keys in order, so the next name is tried first.
        size_t next = 0;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string_view key = it.key();
            size_t slot = next < kMemberKeys.size() && kMemberKeys[next] == key ? next : kMemberKeys.size();
            for (size_t k = 0; k < kMemberKeys.size() && slot == kMemberKeys.size(); ++k)
                if (kMemberKeys[k] == key) slot = k;
            if (slot == kMemberKeys.size()) continue;  // not read
            found_[slot] = &*it;
            next = slot + 1;
        }
    }

    // As json::optional and json::require, with the same errors.
    template <class T>
    std::optional<T> optional(Member m) const {
        J* value = found_[m.slot];
        if (!value || value->is_null()) return std::nullopt;
        try {
            return take<T>(*value);
        } catch (const DecodingError& e) {
            throw e.within(m.key);
        }
    }
    template <class T>
    T require(Member m) const {
        auto value = optional<T>(m);
        if (!value) json::fail(m.key, "missing required key");
        return std::move(*value);
    }

private:
    // Texts are moved out of a record that may be taken apart; anything else,
    // and every failure, goes through the shared codec.
    template <class T>
    static T take(J& value) {
        if constexpr (!std::is_const_v<J>) {
            if constexpr (std::is_same_v<T, std::string>) {
                if (value.is_string()) return std::move(value.template get_ref<std::string&>());
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                if (value.is_array() && std::ranges::all_of(value, [](const Json& e) { return e.is_string(); })) {
                    std::vector<std::string> out;
                    out.reserve(value.size());
                    for (auto& e : value) out.push_back(std::move(e.template get_ref<std::string&>()));
                    return out;
                }
            }
        }
        return json::Codec<T>::decode(value, {});
    }

    std::array<J*, kMemberKeys.size()> found_{};
};

template <class J>
MemoryResource decodeMemoryResource(J& j) {
    json::requireObject(j, "MemoryResource");
    const Members<J> m(j);
    MemoryResource::Fields f;
    f.id = m.template require<Uuid>("id");
    f.createdAt = m.template require<Timestamp>("createdAt");
    f.windowStartedAt = m.template require<Timestamp>("windowStartedAt");
    f.windowEndedAt = m.template require<Timestamp>("windowEndedAt");
    f.granularity = m.template optional<MemoryGranularity>("granularity").value_or(MemoryGranularity::tenMinutes);
    f.providerID = m.template require<std::string>("providerID");
    f.eventCount = m.template require<int64_t>("eventCount");
    f.title = m.template optional<std::string>("title");
    f.description = m.template optional<std::string>("description");
    f.applications = m.template optional<std::vector<std::string>>("applications").value_or(std::vector<std::string>{});
    f.suggestion = m.template optional<MemorySuggestion>("suggestion");
    f.sourceEventIDs = m.template optional<std::vector<Uuid>>("sourceEventIDs").value_or(std::vector<Uuid>{});
    f.sourceSegmentPaths =
        m.template optional<std::vector<std::string>>("sourceSegmentPaths").value_or(std::vector<std::string>{});
    f.sourceMemoryIDs = m.template optional<std::vector<Uuid>>("sourceMemoryIDs").value_or(std::vector<Uuid>{});
    f.sourceMemoryPaths =
        m.template optional<std::vector<std::string>>("sourceMemoryPaths").value_or(std::vector<std::string>{});
    f.markdown = m.template require<std::string>("markdown");
    f.resourceFilename = m.template optional<std::string>("resourceFilename");
    try {
        f.workActivities = m.template optional<std::vector<MemoryWorkActivity>>("workActivities");
    } catch (const DecodingError&) {
        f.workActivities.reset();  // an unreadable list costs only the list
    }
    f.workMarkers = m.template optional<std::vector<MemoryWorkMarker>>("workMarkers");

    // Recovery looks at the record as built, a missing title already the
    // fallback title and the body trimmed, and repeats while the recovered
    // body holds a reply again: the record written back then reads as itself.
    MemoryResource memory(std::move(f));
    while (auto recovered = MemoryResource::recoveredStructuredResponse(memory.title(), memory.description(),
                                                                        memory.applications(), memory.markdown())) {
        // A reply holds its body, so each recovered body is shorter; the
        // check keeps the loop finite whatever the parser returns.
        if (recovered->markdown.size() >= memory.markdown().size()) break;
        MemoryResource::Fields next = memory.fields();
        next.title = std::move(recovered->title);
        next.description = std::move(recovered->description);
        next.applications = std::move(recovered->applications);
        if (!next.suggestion) next.suggestion = std::move(recovered->suggestion);
        next.markdown = std::move(recovered->markdown);
        memory = MemoryResource(std::move(next));
    }
    return memory;
}

}  // namespace

MemoryResource memoryResourceFromJSON(const Json& j) { return decodeMemoryResource(j); }

MemoryResource memoryResourceFromJSON(Json&& j) { return decodeMemoryResource(j); }

std::vector<MemoryResource> memoryResourcesFromJSON(Json&& array, std::string_view context) {
    if (!array.is_array()) json::fail(context, "expected an array");
    std::vector<MemoryResource> out;
    out.reserve(array.size());
    for (size_t i = 0; i < array.size(); ++i) {
        try {
            out.push_back(memoryResourceFromJSON(std::move(array[i])));
        } catch (const DecodingError& e) {
            throw json::nested(e.within("[" + std::to_string(i) + "]"), context);
        }
        // What is left of the record goes now, while it is still in the cache.
        array[i] = nullptr;
    }
    return out;
}

}  // namespace quenby
