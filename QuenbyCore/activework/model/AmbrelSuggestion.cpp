#include "QuenbyCore/activework/model/AmbrelSuggestion.h"

#include <unordered_set>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u0085' || c == U'\u2028' ||
           c == U'\u2029';
}

bool endsSentence(char32_t c) { return c == U'。' || c == U'！' || c == U'？' || c == U'!' || c == U'?'; }

}  // namespace

std::vector<Uuid> uniqueIdentifiers(const std::vector<Uuid>& ids) {
    std::vector<Uuid> out;
    std::unordered_set<Uuid> seen;
    for (const auto& id : ids)
        if (seen.insert(id).second) out.push_back(id);
    return out;
}

std::string flattenedCardText(std::string_view textIn) {
    std::string out;
    std::u32string piece;
    auto flush = [&] {
        const std::string trimmed = text::trimmed(text::toUTF8(piece));
        piece.clear();
        if (trimmed.empty()) return;
        if (!out.empty()) out.push_back(' ');
        out += trimmed;
    };
    for (char32_t c : text::toUTF32(textIn)) {
        if (isLineBreak(c)) flush();
        else piece.push_back(c);
    }
    flush();
    return out;
}

AmbrelSuggestion AmbrelSuggestion::make(Uuid id, Timestamp createdAt, AmbrelSuggestionKind kind, std::string title,
                                        std::string message, std::string reason, std::vector<Uuid> relatedWorkItemIDs,
                                        const std::vector<Uuid>& evidenceMemoryIDs,
                                        std::optional<std::vector<ActiveWorkObservationEvidence>> latestEvidence,
                                        std::optional<ProactiveReminderPermit> proactivePermit) {
    return AmbrelSuggestion{id,
                            createdAt,
                            kind,
                            std::move(title),
                            std::move(message),
                            std::move(reason),
                            std::move(relatedWorkItemIDs),
                            uniqueIdentifiers(evidenceMemoryIDs),
                            std::move(latestEvidence),
                            std::move(proactivePermit),
                            std::nullopt};
}

std::string AmbrelSuggestion::foregroundMessage() const {
    const std::u32string flat = text::toUTF32(flattenedCardText(message));
    for (size_t i = 0; i < flat.size(); ++i)
        if (endsSentence(flat[i])) return text::toUTF8(std::u32string_view(flat).substr(0, i + 1));
    return text::toUTF8(flat);
}

std::string AmbrelSuggestion::foregroundReason() const { return flattenedCardText(reason); }

void to_json(Json& j, const AmbrelSuggestion& v) {
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "createdAt", v.createdAt);
    json::put(j, "kind", v.kind);
    json::put(j, "title", v.title);
    json::put(j, "message", v.message);
    json::put(j, "reason", v.reason);
    json::put(j, "relatedWorkItemIDs", v.relatedWorkItemIDs);
    json::put(j, "evidenceMemoryIDs", v.evidenceMemoryIDs);
    json::putOptional(j, "latestEvidence", v.latestEvidence);
    json::putOptional(j, "proactivePermit", v.proactivePermit);
    json::putOptional(j, "connectorAuthorization", v.connectorAuthorization);
}

void from_json(const Json& j, AmbrelSuggestion& v) {
    v.id = json::require<Uuid>(j, "id");
    v.createdAt = json::require<StoredDate>(j, "createdAt");
    v.kind = json::require<AmbrelSuggestionKind>(j, "kind");
    v.title = json::require<std::string>(j, "title");
    v.message = json::require<std::string>(j, "message");
    v.reason = json::require<std::string>(j, "reason");
    v.relatedWorkItemIDs = json::require<std::vector<Uuid>>(j, "relatedWorkItemIDs");
    v.evidenceMemoryIDs = json::require<std::vector<Uuid>>(j, "evidenceMemoryIDs");
    v.latestEvidence = json::optional<std::vector<ActiveWorkObservationEvidence>>(j, "latestEvidence");
    v.proactivePermit = json::optional<ProactiveReminderPermit>(j, "proactivePermit");
    v.connectorAuthorization = json::optional<ConnectorContextAuthorization>(j, "connectorAuthorization");
}

}  // namespace quenby
