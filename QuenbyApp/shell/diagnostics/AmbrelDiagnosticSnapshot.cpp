#include "QuenbyApp/shell/diagnostics/AmbrelDiagnosticSnapshot.h"

#include <sys/utsname.h>

#include <fstream>
#include <string_view>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

void to_json(Json& j, const AmbrelDiagnosticSnapshot::Agent& v) {
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "name", v.name);
    json::put(j, "kind", v.kind);
    json::put(j, "selected", v.selected);
    json::put(j, "executablePath", v.executablePath);
    json::put(j, "connectionState", v.connectionState);
    json::put(j, "connectionDetail", v.connectionDetail);
    json::put(j, "checkedAt", v.checkedAt);
    json::putOptional(j, "lastVerifiedAt", v.lastVerifiedAt);
    json::putOptional(j, "accountLabel", v.accountLabel);
}

void from_json(const Json& j, AmbrelDiagnosticSnapshot::Agent& v) {
    json::requireObject(j, "AmbrelDiagnosticSnapshot.Agent");
    v.id = json::require<std::string>(j, "id");
    v.name = json::require<std::string>(j, "name");
    v.kind = json::require<std::string>(j, "kind");
    v.selected = json::require<bool>(j, "selected");
    v.executablePath = json::require<std::string>(j, "executablePath");
    v.connectionState = json::require<std::string>(j, "connectionState");
    v.connectionDetail = json::require<std::string>(j, "connectionDetail");
    v.checkedAt = json::require<StoredDate>(j, "checkedAt");
    v.lastVerifiedAt = json::optional<StoredDate>(j, "lastVerifiedAt");
    v.accountLabel = json::optional<std::string>(j, "accountLabel");
}

void to_json(Json& j, const AmbrelDiagnosticSnapshot::Storage& v) {
    j = Json::object();
    json::put(j, "memoryPreviewCount", v.memoryPreviewCount);
    json::putOptional(j, "latestMemoryAt", v.latestMemoryAt);
    json::put(j, "recommendationCount", v.recommendationCount);
}

void from_json(const Json& j, AmbrelDiagnosticSnapshot::Storage& v) {
    json::requireObject(j, "AmbrelDiagnosticSnapshot.Storage");
    v.memoryPreviewCount = json::require<int64_t>(j, "memoryPreviewCount");
    v.latestMemoryAt = json::optional<StoredDate>(j, "latestMemoryAt");
    v.recommendationCount = json::require<int64_t>(j, "recommendationCount");
}

void to_json(Json& j, const AmbrelDiagnosticSnapshot& v) {
    j = Json::object();
    json::put(j, "generatedAt", v.generatedAt);
    json::put(j, "appVersion", v.appVersion);
    json::put(j, "buildNumber", v.buildNumber);
    json::put(j, "bundleIdentifier", v.bundleIdentifier);
    json::put(j, "appPath", v.appPath);
    json::put(j, "macOSVersion", v.macOSVersion);
    json::put(j, "architecture", v.architecture);
    json::put(j, "captureState", v.captureState);
    json::put(j, "accessibilityGranted", v.accessibilityGranted);
    json::putOptional(j, "installationIssue", v.installationIssue);
    json::put(j, "automaticMemoriesEnabled", v.automaticMemoriesEnabled);
    json::put(j, "observedContentAuthorized", v.observedContentAuthorized);
    json::put(j, "agents", v.agents);
    json::put(j, "storage", v.storage);
}

void from_json(const Json& j, AmbrelDiagnosticSnapshot& v) {
    json::requireObject(j, "AmbrelDiagnosticSnapshot");
    v.generatedAt = json::require<StoredDate>(j, "generatedAt");
    v.appVersion = json::require<std::string>(j, "appVersion");
    v.buildNumber = json::require<std::string>(j, "buildNumber");
    v.bundleIdentifier = json::require<std::string>(j, "bundleIdentifier");
    v.appPath = json::require<std::string>(j, "appPath");
    v.macOSVersion = json::require<std::string>(j, "macOSVersion");
    v.architecture = json::require<std::string>(j, "architecture");
    v.captureState = json::require<std::string>(j, "captureState");
    v.accessibilityGranted = json::require<bool>(j, "accessibilityGranted");
    v.installationIssue = json::optional<std::string>(j, "installationIssue");
    v.automaticMemoriesEnabled = json::require<bool>(j, "automaticMemoriesEnabled");
    v.observedContentAuthorized = json::require<bool>(j, "observedContentAuthorized");
    v.agents = json::require<std::vector<AmbrelDiagnosticSnapshot::Agent>>(j, "agents");
    v.storage = json::require<AmbrelDiagnosticSnapshot::Storage>(j, "storage");
}

std::string diagnosticsFileText(const AmbrelDiagnosticSnapshot& snapshot) {
    return encodeJSON(snapshot, {.pretty = true, .escapeSlashes = false});
}

namespace {

// The value of PRETTY_NAME in os-release text (shell-style quoting), or empty.
std::string prettyName(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        constexpr std::string_view key = "PRETTY_NAME=";
        if (!line.starts_with(key)) continue;
        std::string_view value = std::string_view(line).substr(key.size());
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            const char quote = value.front();
            value = value.substr(1, value.size() - 2);
            std::string out;
            for (size_t i = 0; i < value.size(); ++i) {
                if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
                out.push_back(value[i]);
            }
            return text::trimmed(out);
        }
        return text::trimmed(value);
    }
    return {};
}

std::string readOperatingSystemVersion() {
    std::string name;
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        if (!in) continue;
        name = text::sanitizeUTF8(prettyName(in));
        break;
    }
    utsname system{};
    const std::string kernel = ::uname(&system) == 0 ? std::string("Linux ") + system.release : "Linux";
    return name.empty() ? kernel : name + " (" + kernel + ")";
}

}  // namespace

const std::string& operatingSystemVersionText() {
    static const std::string text = readOperatingSystemVersion();
    return text;
}

std::string machineArchitecture() {
    utsname system{};
    return ::uname(&system) == 0 ? std::string(system.machine) : std::string();
}

}  // namespace quenby::app
