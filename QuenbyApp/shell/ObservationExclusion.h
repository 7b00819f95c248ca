#pragma once

// The never-observe rules the privacy page adds: what a typed website or a
// chosen application becomes, and when an equal rule already exists. Pure
// functions; thread-safe.

#include <optional>
#include <string>

#include "QuenbyCore/events/ObservationSettings.h"

namespace quenby::app {

// The host a typed website names, as the stored rules hold it: any scheme
// (in any case) removed, then everything from the first "/", "?" or "#" on,
// the user information before "@" and a port; lower-cased, with dots trimmed
// at both ends. "HTTPS://Example.com:8080/x" gives "example.com". None when
// nothing of a host is left.
std::optional<std::string> exclusionDomain(const std::string& value);

// The do-not-observe rule for `value` (trimmed of white space and line
// breaks) with a fresh id: an application rule keeps the identifier as given,
// a website rule holds the domain above. None for a blank value or a website
// without a host.
std::optional<ObservationRule> makeExclusionRule(ObservationRuleScope scope, const std::string& value);

// Whether `settings` already hold a rule of the same scope, behaviour,
// identifier and domain (an absent value equals only an absent value).
bool hasEquivalentRule(const ObservationSettings& settings, const ObservationRule& rule);

}  // namespace quenby::app
