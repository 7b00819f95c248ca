#pragma once

// The user's privacy policy for capture: default behaviours, whether typed
// text is recorded, and rules that exempt or admit single applications and
// web domains. Plain values; JSON coding throws DecodingError on any missing
// required key or unknown raw value (nothing is filled in with a default).

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

enum class ObservationBehavior {
    observe,
    doNotObserve,
};

// clang-format off
QUENBY_JSON_ENUM(ObservationBehavior, {
    {ObservationBehavior::observe, "observe"},
    {ObservationBehavior::doNotObserve, "do_not_observe"},
})
// clang-format on

enum class ObservationRuleScope {
    application,
    url,
};

// clang-format off
QUENBY_JSON_ENUM(ObservationRuleScope, {
    {ObservationRuleScope::application, "application"},
    {ObservationRuleScope::url, "url"},
})
// clang-format on

// One rule. A rule whose value field for its scope is absent never matches.
struct ObservationRule {
    Uuid id;
    ObservationRuleScope scope = ObservationRuleScope::application;
    ObservationBehavior behavior = ObservationBehavior::observe;
    std::optional<std::string> bundleIdentifier;  // scope application
    std::optional<std::string> urlDomain;         // scope url: a bare host name

    friend bool operator==(const ObservationRule&, const ObservationRule&) = default;
};

struct ObservationSettings {
    ObservationBehavior defaultApplicationBehavior = ObservationBehavior::observe;
    ObservationBehavior defaultURLBehavior = ObservationBehavior::observe;
    bool captureTypedText = true;
    std::vector<ObservationRule> rules;  // the user's order; order does not change the outcome

    // Observe everything except this application itself ("com.quenby.app").
    // Built once per process: its rule id is random and stable for the process life.
    // Thread-safe.
    static const ObservationSettings& safeDefault();

    friend bool operator==(const ObservationSettings&, const ObservationSettings&) = default;
};

// This application's own identifier, which the default settings exclude.
inline constexpr const char* kQuenbyApplicationIdentifier = "com.quenby.app";

void to_json(Json& j, const ObservationRule& v);
void from_json(const Json& j, ObservationRule& v);
void to_json(Json& j, const ObservationSettings& v);
void from_json(const Json& j, ObservationSettings& v);

}  // namespace quenby
