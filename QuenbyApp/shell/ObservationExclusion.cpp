#include "QuenbyApp/shell/ObservationExclusion.h"

#include <algorithm>
#include <cctype>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

namespace {

bool isSchemeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// Removes a leading "<scheme>://" whatever the scheme's case.
std::string withoutScheme(std::string value) {
    // Repeated schemes ("http://https://x") are all removed, as before.
    for (;;) {
        const size_t separator = value.find("://");
        if (separator == std::string::npos || separator == 0) return value;
        const bool isScheme = std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(separator),
                                          isSchemeCharacter) &&
                              std::isalpha(static_cast<unsigned char>(value[0]));
        if (!isScheme) return value;
        value.erase(0, separator + 3);
    }
}

}  // namespace

ExclusionDomainCheck checkExclusionDomain(const std::string& value) {
    std::string rest = withoutScheme(text::trimmed(value));
    // Leading slashes ("//host/x") carry no host of their own.
    rest.erase(0, std::min(rest.size(), rest.find_first_not_of('/')));
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority.front() == '[') {
        // A bracketed IPv6 literal keeps its colons.
        const size_t close = authority.find(']');
        if (close == std::string::npos) return {std::nullopt, kExclusionDomainInvalid};
        authority.erase(close + 1);
        const bool literal = authority.size() > 2 && std::all_of(authority.begin() + 1, authority.end() - 1, [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        });
        if (!literal) return {std::nullopt, kExclusionDomainInvalid};
        return {text::lowercased(authority), std::nullopt};
    }
    if (const size_t colon = authority.find(':'); colon != std::string::npos) authority.erase(colon);
    // Blanks at the ends of the host are the typing's, inside it they are not.
    std::string host = text::trimmed(authority);
    const size_t first = host.find_first_not_of('.');
    if (first == std::string::npos) return {std::nullopt, kExclusionDomainMissing};
    host = host.substr(first, host.find_last_not_of('.') - first + 1);
    const std::optional<std::string> unicode = text::hostToUnicode(host);
    if (!unicode) return {std::nullopt, kExclusionDomainInvalid};
    for (const char32_t c : text::toUTF32(*unicode))
        if (!(text::isLetter(c) || text::isMark(c) || text::isDigit(c) || c == U'-' || c == U'.'))
            return {std::nullopt, kExclusionDomainInvalid};
    return {unicode, std::nullopt};
}

std::optional<std::string> exclusionDomain(const std::string& value) { return checkExclusionDomain(value).domain; }

std::optional<ObservationRule> makeExclusionRule(ObservationRuleScope scope, const std::string& value) {
    const std::string given = text::trimmed(value);
    if (given.empty()) return std::nullopt;
    ObservationRule rule;
    rule.id = Uuid::random();
    rule.scope = scope;
    rule.behavior = ObservationBehavior::doNotObserve;
    if (scope == ObservationRuleScope::application) {
        rule.bundleIdentifier = given;
    } else {
        rule.urlDomain = exclusionDomain(given);
        if (!rule.urlDomain) return std::nullopt;
    }
    return rule;
}

bool hasEquivalentRule(const ObservationSettings& settings, const ObservationRule& rule) {
    return std::any_of(settings.rules.begin(), settings.rules.end(), [&](const ObservationRule& existing) {
        return existing.scope == rule.scope && existing.behavior == rule.behavior &&
               existing.bundleIdentifier == rule.bundleIdentifier && existing.urlDomain == rule.urlDomain;
    });
}

}  // namespace quenby::app
