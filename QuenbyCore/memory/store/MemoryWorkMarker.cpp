#include "QuenbyCore/memory/store/MemoryWorkMarker.h"

#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

std::optional<std::string> MemoryWorkMarker::factParagraph() const {
    if (!observation || observation->empty()) return std::nullopt;
    return "标记附近的观察（" + formatISO8601(marker.occurredAt) + "）：" + *observation;
}

std::string MemoryWorkMarker::evidence(const MemoryResource& memory) {
    if (!memory.workMarkers()) return "";
    std::string joined;
    for (const auto& marker : *memory.workMarkers()) {
        auto paragraph = marker.factParagraph();
        if (!paragraph || !text::containsCanonically(memory.markdown(), *paragraph)) continue;
        if (!joined.empty()) joined += "\n\n";
        joined += *paragraph;
    }
    return joined;
}

void to_json(Json& j, const MemoryWorkMarker& v) {
    j = Json::object();
    json::put(j, "marker", v.marker);
    json::putOptional(j, "observation", v.observation);
    json::put(j, "sourceEventIDs", v.sourceEventIDs);
}

void from_json(const Json& j, MemoryWorkMarker& v) {
    json::requireObject(j, "MemoryWorkMarker");
    v.marker = json::require<WorkMarker>(j, "marker");
    v.observation = json::optional<std::string>(j, "observation");
    v.sourceEventIDs = json::require<std::vector<Uuid>>(j, "sourceEventIDs");
}

}  // namespace quenby
