#pragma once

// The start-up readings of the floating panel's two preferences. Each call
// reads the preference anew and never fails: a preference never saved is on.

#include <optional>

#include <nlohmann/json.hpp>

#include "QuenbyCore/foundation/Preferences.h"

namespace quenby::app {

struct AmbrelPreferences {
    // "ambrel.ambrelVisible": whether the panel's resting capsule is shown.
    static bool shouldShowAmbrel(const Preferences& defaults);
    // "ambrel.recommendationsEnabled": whether the panel shows its own cards.
    static bool shouldEnableRecommendations(const Preferences& defaults);

    // A stored value read as on or off the way user defaults read one: absent
    // is on; a Boolean as it is; a number when it is not zero; a text when,
    // after leading white space, it starts with Y, y, T, t or a digit 1 to 9;
    // anything else is off.
    static bool readSwitch(const std::optional<nlohmann::json>& value);
};

}  // namespace quenby::app
