#include "QuenbyApp/common/AmbrelDiagnosticIssue.h"

namespace quenby::app {

AmbrelDiagnosticIssue AmbrelDiagnosticIssue::make(std::string category, std::string summary, std::string detail,
                                                  Impact impact, Timestamp now) {
    return {Uuid::random(), now.truncatedToSeconds(), std::move(category), std::move(summary), std::move(detail),
            impact};
}

void to_json(Json& j, const AmbrelDiagnosticIssue& issue) {
    j = Json::object();
    json::put(j, "id", issue.id);
    json::put(j, "occurredAt", issue.occurredAt);
    json::put(j, "category", issue.category);
    json::put(j, "summary", issue.summary);
    json::put(j, "detail", issue.detail);
    j["impact"] = rawValue(issue.impact);
}

void from_json(const Json& j, AmbrelDiagnosticIssue& issue) {
    json::requireObject(j, "AmbrelDiagnosticIssue");
    issue.id = json::require<Uuid>(j, "id");
    issue.occurredAt = json::require<Timestamp>(j, "occurredAt");
    issue.category = json::require<std::string>(j, "category");
    issue.summary = json::require<std::string>(j, "summary");
    issue.detail = json::require<std::string>(j, "detail");
    if (!j.contains("impact")) throw DecodingError("AmbrelDiagnosticIssue: missing impact");
    from_json(j.at("impact"), issue.impact);
}

}  // namespace quenby::app
