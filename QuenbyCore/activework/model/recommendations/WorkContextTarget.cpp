#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

WorkContextTarget WorkContextTarget::make(WorkContextTargetKind kind, std::string_view displayTitle,
                                          std::optional<std::string> destination,
                                          std::optional<std::string> applicationName,
                                          std::optional<std::string> bundleIdentifier,
                                          std::optional<std::string> windowTitle, Timestamp observedAt) {
    return WorkContextTarget{kind,
                             text::characterPrefix(displayTitle, maximumDisplayTitleCharacters),
                             std::move(destination),
                             std::move(applicationName),
                             std::move(bundleIdentifier),
                             std::move(windowTitle),
                             observedAt};
}

std::string WorkContextTarget::id() const {
    return std::string(rawValue(kind)) + "|" + destination.value_or("") + "|" + bundleIdentifier.value_or("") + "|" +
           windowTitle.value_or("");
}

std::string WorkContextTarget::actionTitle() const {
    switch (kind) {
        case WorkContextTargetKind::webPage: return "回到网页 · " + displayTitle;
        case WorkContextTargetKind::file: return "打开文件 · " + displayTitle;
        case WorkContextTargetKind::applicationWindow: return "回到窗口 · " + displayTitle;
    }
    return displayTitle;
}

void to_json(Json& j, const WorkContextTarget& v) {
    j = Json::object();
    json::put(j, "kind", v.kind);
    json::put(j, "displayTitle", v.displayTitle);
    json::putOptional(j, "destination", v.destination);
    json::putOptional(j, "applicationName", v.applicationName);
    json::putOptional(j, "bundleIdentifier", v.bundleIdentifier);
    json::putOptional(j, "windowTitle", v.windowTitle);
    json::put(j, "observedAt", v.observedAt);
}

void from_json(const Json& j, WorkContextTarget& v) {
    v.kind = json::require<WorkContextTargetKind>(j, "kind");
    v.displayTitle = json::require<std::string>(j, "displayTitle");
    v.destination = json::optional<std::string>(j, "destination");
    v.applicationName = json::optional<std::string>(j, "applicationName");
    v.bundleIdentifier = json::optional<std::string>(j, "bundleIdentifier");
    v.windowTitle = json::optional<std::string>(j, "windowTitle");
    v.observedAt = json::require<StoredDate>(j, "observedAt");
}

}  // namespace quenby
