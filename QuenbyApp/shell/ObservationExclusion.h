#pragma once

// The never-observe rules the privacy page adds: what a typed website or a
// chosen application becomes, and when an equal rule already exists. Pure
// functions; thread-safe.

#include <optional>
#include <string>

#include "QuenbyCore/events/ObservationSettings.h"

namespace quenby::app {

// What a typed website gives: the host to store, or why there is none.
struct ExclusionDomainCheck {
    std::optional<std::string> domain;
    std::optional<std::string> problem;  // a sentence for under the field
};

inline constexpr const char* kExclusionDomainMissing = "没有找到网站域名，请输入例如 example.com 的域名。";
inline constexpr const char* kExclusionDomainInvalid =
    "这不是有效的网站域名：只能包含文字、数字、连字符和点，例如 example.com。";

// The host a typed website names, as the stored rules hold it: any scheme
// (in any case) removed, then everything from the first "/", "?" or "#" on,
// the user information before "@" and a port; dots trimmed at both ends;
// then through ICU's IDNA conversion to its lower-case Unicode form
// ("HTTPS://Example.com:8080/x" gives "example.com", "xn--fsqu00a.xn--fiqs8s"
// gives "例子.中国"). A host the conversion refuses, or with anything but
// letters, marks, digits, hyphens and dots (an emoji, a space), is invalid; a
// bracketed IPv6 literal is kept as written.
ExclusionDomainCheck checkExclusionDomain(const std::string& value);
// The domain of checkExclusionDomain; none when it is missing or invalid.
std::optional<std::string> exclusionDomain(const std::string& value);

// The do-not-observe rule for `value` (trimmed of white space and line
// breaks) with a fresh id: an application rule keeps the identifier as given,
// a website rule holds the domain above. None for a blank value or a website
// without a valid host.
std::optional<ObservationRule> makeExclusionRule(ObservationRuleScope scope, const std::string& value);

// Whether `settings` already hold a rule of the same scope, behaviour,
// identifier and domain (an absent value equals only an absent value).
bool hasEquivalentRule(const ObservationSettings& settings, const ObservationRule& rule);

}  // namespace quenby::app
