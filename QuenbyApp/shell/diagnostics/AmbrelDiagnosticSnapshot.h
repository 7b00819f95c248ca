#pragma once

// The state a diagnostic package describes, taken on the main thread at one
// moment, and its "diagnostics.json" form. Plain values; no Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"

namespace quenby::app {

struct AmbrelDiagnosticSnapshot {
    struct Agent {
        std::string id;
        std::string name;
        std::string kind;  // the agent kind's raw value
        // Only in local mode, for the selected agent.
        bool selected = false;
        std::string executablePath;
        std::string connectionState;  // the connection state's raw value
        std::string connectionDetail;
        StoredDate checkedAt;
        std::optional<StoredDate> lastVerifiedAt;
        std::optional<std::string> accountLabel;

        friend bool operator==(const Agent&, const Agent&) = default;
    };

    struct Storage {
        int64_t memoryPreviewCount = 0;
        std::optional<StoredDate> latestMemoryAt;  // absent without memories
        int64_t recommendationCount = 0;

        friend bool operator==(const Storage&, const Storage&) = default;
    };

    StoredDate generatedAt;
    std::string appVersion;
    std::string buildNumber;
    std::string bundleIdentifier;
    std::string appPath;
    // Keeps the key other tools read; holds this system's own version text.
    std::string macOSVersion;
    std::string architecture;
    std::string captureState;  // "stopped", "running" or "paused"
    bool accessibilityGranted = false;
    std::optional<std::string> installationIssue;
    bool automaticMemoriesEnabled = false;
    bool observedContentAuthorized = false;
    std::vector<Agent> agents;
    Storage storage;

    friend bool operator==(const AmbrelDiagnosticSnapshot&, const AmbrelDiagnosticSnapshot&) = default;
};

// Keys are the field names; absent optionals are left out; dates are
// ISO-8601 in UTC. Decoding requires every other key (DecodingError).
void to_json(Json& j, const AmbrelDiagnosticSnapshot::Agent& v);
void from_json(const Json& j, AmbrelDiagnosticSnapshot::Agent& v);
void to_json(Json& j, const AmbrelDiagnosticSnapshot::Storage& v);
void from_json(const Json& j, AmbrelDiagnosticSnapshot::Storage& v);
void to_json(Json& j, const AmbrelDiagnosticSnapshot& v);
void from_json(const Json& j, AmbrelDiagnosticSnapshot& v);

// The bytes of "diagnostics.json": pretty, sorted keys, slashes unescaped.
std::string diagnosticsFileText(const AmbrelDiagnosticSnapshot& snapshot);

// This system as the snapshot and the version text name it: the distribution's
// PRETTY_NAME (os-release) and the kernel release, e.g.
// "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64)"; "Linux <release>"
// without os-release. Read once per process; thread-safe.
const std::string& operatingSystemVersionText();
// The machine's hardware name as `uname -m` prints it ("x86_64", "aarch64").
std::string machineArchitecture();

}  // namespace quenby::app
