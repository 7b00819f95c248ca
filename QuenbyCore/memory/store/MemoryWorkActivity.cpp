#include "QuenbyCore/memory/store/MemoryWorkActivity.h"

#include <algorithm>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

MemoryWorkActivity::MemoryWorkActivity(std::string_view title, std::string_view summary,
                                       const std::vector<Uuid>& sourceEventIDs)
    : title(text::characterPrefix(text::trimmed(title), maximumTitleCharacters)),
      summary(text::characterPrefix(text::trimmed(summary), maximumSummaryCharacters)) {
    // Canonical text is upper-case hex with hyphens at fixed places, so its byte
    // order equals the byte order of the identifier itself.
    std::vector<Uuid> sorted = sourceEventIDs;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    this->sourceEventIDs = std::move(sorted);

    std::string material;
    for (size_t i = 0; i < this->sourceEventIDs.size(); ++i) {
        if (i > 0) material += '/';
        material += this->sourceEventIDs[i].string();
    }
    material += '/';
    material += this->title;
    id = sha256Hex(material).substr(0, 24);
}

void to_json(Json& j, const MemoryWorkActivity& v) {
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "title", v.title);
    json::put(j, "summary", v.summary);
    json::put(j, "sourceEventIDs", v.sourceEventIDs);
}

void from_json(const Json& j, MemoryWorkActivity& v) {
    json::requireObject(j, "MemoryWorkActivity");
    v.id = json::require<std::string>(j, "id");
    v.title = json::require<std::string>(j, "title");
    v.summary = json::require<std::string>(j, "summary");
    v.sourceEventIDs = json::require<std::vector<Uuid>>(j, "sourceEventIDs");
}

}  // namespace quenby
