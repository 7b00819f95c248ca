#pragma once

// One model call: what it is for, the caller's operation, the fingerprint of
// its inputs, the prompt and its template version, and, when it resubmits an
// earlier cloud job, the repair context.

#include <optional>
#include <string>
#include <string_view>

#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby {

enum class ModelPurpose { memoryTenMinutes, memorySixHours, activeWork, historyQuery, syntheticProbe };

QUENBY_JSON_ENUM(ModelPurpose, {{ModelPurpose::memoryTenMinutes, "memory_10m"},
                                {ModelPurpose::memorySixHours, "memory_6h"},
                                {ModelPurpose::activeWork, "active_work"},
                                {ModelPurpose::historyQuery, "history_query"},
                                {ModelPurpose::syntheticProbe, "synthetic_probe"}})

// Plain value.
struct ModelRequest {
    ModelPurpose purpose = ModelPurpose::historyQuery;
    std::string operationID;
    std::string sourceVersion;
    std::string prompt;
    std::string promptVersion;
    std::optional<CloudRepairContext> repair;

    // A copy with `prompt` replaced and `repair` set to `context`.
    ModelRequest repairing(std::string prompt, std::optional<CloudRepairContext> context) const;

    // Lower-case hexadecimal SHA-256 of `bytes` (64 characters).
    static std::string digest(std::string_view bytes);

    // digest() of the value's compact shared encoding (sorted keys, slashes as
    // they are), so values differing only in key order share a fingerprint.
    // Throws EncodingError when the value cannot be encoded.
    template <class T>
    static std::string fingerprint(const T& value) {
        return digest(writeJSON(json::encodeValue(value), {}));
    }

    friend bool operator==(const ModelRequest&, const ModelRequest&) = default;
};

void to_json(Json& j, const ModelRequest& r);
void from_json(const Json& j, ModelRequest& r);

}  // namespace quenby
