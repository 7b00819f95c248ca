#pragma once

// A place to return to for a work item: a web page, a file or an application
// window, with the title to show and when it was observed. Two targets with
// the same `id` are the same place. Plain value.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"

namespace quenby {

enum class WorkContextTargetKind { webPage, file, applicationWindow };
QUENBY_JSON_ENUM(WorkContextTargetKind, {{WorkContextTargetKind::webPage, "web_page"},
                                         {WorkContextTargetKind::file, "file"},
                                         {WorkContextTargetKind::applicationWindow, "application_window"}})

struct WorkContextTarget {
    static constexpr size_t maximumDisplayTitleCharacters = 80;

    WorkContextTargetKind kind = WorkContextTargetKind::webPage;
    std::string displayTitle;
    std::optional<std::string> destination;  // absolute URL text of a page or file
    std::optional<std::string> applicationName;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> windowTitle;
    StoredDate observedAt;

    // Memberwise; keeps the first 80 characters of the display title.
    static WorkContextTarget make(WorkContextTargetKind kind, std::string_view displayTitle,
                                  std::optional<std::string> destination, std::optional<std::string> applicationName,
                                  std::optional<std::string> bundleIdentifier, std::optional<std::string> windowTitle,
                                  Timestamp observedAt);

    // kind raw value|destination|bundleIdentifier|windowTitle, absent parts empty.
    std::string id() const;
    // "回到网页 · …", "打开文件 · …" or "回到窗口 · …" with the display title.
    std::string actionTitle() const;

    friend bool operator==(const WorkContextTarget&, const WorkContextTarget&) = default;
};

// "kind", "displayTitle" and "observedAt" required, the four texts optional.
// Decoding does not shorten the title. Throws DecodingError.
void to_json(Json& j, const WorkContextTarget& v);
void from_json(const Json& j, WorkContextTarget& v);

}  // namespace quenby

// Equal targets share their `id`, so hashing it is consistent with equality.
template <>
struct std::hash<quenby::WorkContextTarget> {
    size_t operator()(const quenby::WorkContextTarget& t) const noexcept { return std::hash<std::string>{}(t.id()); }
};
