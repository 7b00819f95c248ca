#include "QuenbyCore/memory/store/MemoryResource.h"

#include <ctime>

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

}  // namespace

MemoryResource::MemoryResource(Fields fields) : f_(std::move(fields)) {
    f_.title = cleanedTitle(f_.title, f_.windowStartedAt);
    f_.description = cleanedDescription(f_.description, f_.markdown);

    std::vector<std::string> applications;
    applications.reserve(f_.applications.size());
    for (auto& a : f_.applications)
        if (!a.empty()) applications.push_back(std::move(a));
    std::sort(applications.begin(), applications.end());
    applications.erase(std::unique(applications.begin(), applications.end()), applications.end());
    f_.applications = std::move(applications);

    f_.sourceEventIDs = unique(f_.sourceEventIDs);
    f_.sourceSegmentPaths = unique(f_.sourceSegmentPaths);
    f_.sourceMemoryIDs = unique(f_.sourceMemoryIDs);
    f_.sourceMemoryPaths = unique(f_.sourceMemoryPaths);
    f_.markdown = text::trimmed(f_.markdown);

    // A name that could leave the resources folder is never used as a path.
    if (!f_.resourceFilename || !isPlainFileName(*f_.resourceFilename))
        f_.resourceFilename = makeFilename(f_.windowStartedAt, f_.id, f_.granularity);
}

std::vector<std::string> MemoryResource::citationPaths() const {
    std::vector<std::string> all = f_.sourceSegmentPaths;
    all.insert(all.end(), f_.sourceMemoryPaths.begin(), f_.sourceMemoryPaths.end());
    return unique(all);
}

std::string MemoryResource::documentMarkdown() const {
    std::string out = "---\n";
    out += "title: " + frontMatterString(title()) + "\n";
    out += "description: " + frontMatterString(description()) + "\n";
    out += "applications: [";
    for (size_t i = 0; i < f_.applications.size(); ++i) {
        if (i > 0) out += ", ";
        out += frontMatterString(f_.applications[i]);
    }
    out += "]\n";
    out += std::string("granularity: ") + rawValue(f_.granularity) + "\n";
    out += "window_started_at: " + frontMatterString(formatISO8601(f_.windowStartedAt)) + "\n";
    out += "window_ended_at: " + frontMatterString(formatISO8601(f_.windowEndedAt)) + "\n";
    out += "provider_id: " + frontMatterString(f_.providerID) + "\n";
    out += "event_count: " + std::to_string(f_.eventCount) + "\n";
    if (f_.suggestion) {
        out += "suggestion:\n";
        out += "  type: " + frontMatterString(f_.suggestion->type) + "\n";
        out += "  name: " + frontMatterString(f_.suggestion->name) + "\n";
        out += "  description: " + frontMatterString(f_.suggestion->description) + "\n";
    }
    out += "---";
    out += "\n\n";
    out += removingGeneratedCitations(f_.markdown);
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
    const std::string t = title ? text::trimmed(*title) : std::string();
    if (!t.empty()) return text::characterPrefix(t, maximumTitleCharacters);
    return "Activity " + localizedDateText::abbreviatedDateShortTime(fallbackDate);
}

std::string MemoryResource::cleanedDescription(const std::optional<std::string>& description,
                                               std::string_view markdown) {
    const std::string d = description ? text::trimmed(*description) : std::string();
    if (!d.empty()) return text::characterPrefix(d, maximumDescriptionCharacters);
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
    return text::characterPrefix(chosen, maximumDescriptionCharacters);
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
    const std::string t = title ? text::trimmed(*title) : std::string();
    const std::string d = description ? text::trimmed(*description) : std::string();
    if (!t.starts_with("Activity ")) return std::nullopt;
    if (!d.starts_with("```") && !markdown.starts_with("```")) return std::nullopt;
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

MemoryResource memoryResourceFromJSON(const Json& j) {
    json::requireObject(j, "MemoryResource");
    MemoryResource::Fields f;
    f.id = json::require<Uuid>(j, "id");
    f.createdAt = json::require<Timestamp>(j, "createdAt");
    f.windowStartedAt = json::require<Timestamp>(j, "windowStartedAt");
    f.windowEndedAt = json::require<Timestamp>(j, "windowEndedAt");
    f.granularity = json::optional<MemoryGranularity>(j, "granularity").value_or(MemoryGranularity::tenMinutes);
    f.providerID = json::require<std::string>(j, "providerID");
    f.eventCount = json::require<int64_t>(j, "eventCount");
    f.title = json::optional<std::string>(j, "title");
    f.description = json::optional<std::string>(j, "description");
    f.applications = json::optional<std::vector<std::string>>(j, "applications").value_or(std::vector<std::string>{});
    f.suggestion = json::optional<MemorySuggestion>(j, "suggestion");
    f.sourceEventIDs = json::optional<std::vector<Uuid>>(j, "sourceEventIDs").value_or(std::vector<Uuid>{});
    f.sourceSegmentPaths =
        json::optional<std::vector<std::string>>(j, "sourceSegmentPaths").value_or(std::vector<std::string>{});
    f.sourceMemoryIDs = json::optional<std::vector<Uuid>>(j, "sourceMemoryIDs").value_or(std::vector<Uuid>{});
    f.sourceMemoryPaths =
        json::optional<std::vector<std::string>>(j, "sourceMemoryPaths").value_or(std::vector<std::string>{});
    f.markdown = json::require<std::string>(j, "markdown");
    f.resourceFilename = json::optional<std::string>(j, "resourceFilename");
    try {
        f.workActivities = json::optional<std::vector<MemoryWorkActivity>>(j, "workActivities");
    } catch (const DecodingError&) {
        f.workActivities.reset();  // an unreadable list costs only the list
    }
    f.workMarkers = json::optional<std::vector<MemoryWorkMarker>>(j, "workMarkers");

    if (auto recovered =
            MemoryResource::recoveredStructuredResponse(f.title, f.description, f.applications, f.markdown)) {
        f.title = std::move(recovered->title);
        f.description = std::move(recovered->description);
        f.applications = std::move(recovered->applications);
        if (!f.suggestion) f.suggestion = std::move(recovered->suggestion);
        f.markdown = std::move(recovered->markdown);
    }
    return MemoryResource(std::move(f));
}

}  // namespace quenby
