#include "QuenbyCore/markers/WorkMarker.h"

#include <cctype>

namespace quenby::markers {

std::optional<std::string> WorkMarker::strippedURL(const std::string& url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        unsigned char c = url[i];
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    std::string rest = url.substr(colon + 1);
    rest = rest.substr(0, rest.find('#'));
    rest = rest.substr(0, rest.find('?'));
    if (rest.starts_with("//")) {
        auto authorityEnd = rest.find('/', 2);
        std::string authority = rest.substr(2, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - 2);
        std::string path = authorityEnd == std::string::npos ? "" : rest.substr(authorityEnd);
        // The user and password end at the last "@" of the authority.
        if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
        rest = "//" + authority + path;
    }
    return url.substr(0, colon + 1) + rest;
}

WorkMarker WorkMarker::make(Uuid id, Timestamp occurredAt, Timestamp observedAt,
                            std::optional<ApplicationContext> application, std::optional<WindowContext> window,
                            std::vector<Uuid> sourceEventIDs) {
    WorkMarker marker;
    marker.schemaVersion = 1;
    marker.id = id;
    marker.occurredAt = occurredAt.truncatedToSeconds();
    marker.observedAt = observedAt.truncatedToSeconds();
    marker.application = std::move(application);
    if (window) {
        WindowContext kept;
        kept.title = window->title;
        kept.windowIdentifier = window->windowIdentifier;
        if (window->url) kept.url = strippedURL(*window->url);
        marker.window = std::move(kept);
    }
    marker.sourceEventIDs = std::move(sourceEventIDs);
    marker.revision = 1;
    return marker;
}

std::string WorkMarker::displayContext() const {
    if (window && window->title) return *window->title;
    if (application && application->name) return *application->name;
    return "当时的工作现场";
}

void to_json(Json& j, const WorkMarker& v) {
    j = Json::object();
    json::put(j, "schemaVersion", v.schemaVersion);
    json::put(j, "id", v.id);
    json::put(j, "occurredAt", v.occurredAt);
    json::put(j, "observedAt", v.observedAt);
    json::putOptional(j, "application", v.application);
    json::putOptional(j, "window", v.window);
    json::put(j, "sourceEventIDs", v.sourceEventIDs);
    json::put(j, "revision", v.revision);
    json::putOptional(j, "cancelledAt", v.cancelledAt);
}

void from_json(const Json& j, WorkMarker& v) {
    json::requireObject(j, "WorkMarker");
    v.schemaVersion = json::require<int64_t>(j, "schemaVersion");
    v.id = json::require<Uuid>(j, "id");
    v.occurredAt = json::require<Timestamp>(j, "occurredAt");
    v.observedAt = json::require<Timestamp>(j, "observedAt");
    v.application = json::optional<ApplicationContext>(j, "application");
    v.window = json::optional<WindowContext>(j, "window");
    v.sourceEventIDs = json::require<std::vector<Uuid>>(j, "sourceEventIDs");
    v.revision = json::require<int64_t>(j, "revision");
    v.cancelledAt = json::optional<Timestamp>(j, "cancelledAt");
}

}  // namespace quenby::markers
