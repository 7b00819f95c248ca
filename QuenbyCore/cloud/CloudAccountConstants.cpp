#include "QuenbyCore/cloud/CloudAccountConstants.h"

#include <regex>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::cloud_account {

std::string workspaceConsentPath(const Uuid& workspaceId) {
    return "v1/workspaces/" + workspaceId.string() + "/consent";
}

bool isAllowedDestination(std::string_view destination, bool allowsDevelopment) {
    return destination == kProductionDestination || (allowsDevelopment && destination == kDevelopmentDestination);
}

bool isAllowedInferenceScope(std::string_view scope, bool allowsDevelopment) {
    return scope == kMainlandScope || scope == kElasticScope || (allowsDevelopment && scope == kDevelopmentScope);
}

namespace {

// The length of the white space or line break that `text` starts with (from
// `front`) or ends with; 0 when none. ASCII ones, the no-break space and the
// ideographic space.
std::size_t spaceAt(std::string_view text, bool front) {
    static constexpr std::string_view wide[] = {"\u00a0", "\u3000", "\u2028", "\u2029", "\u0085"};
    if (text.empty()) return 0;
    const char c = front ? text.front() : text.back();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
    for (std::string_view space : wide) {
        if (front ? text.starts_with(space) : text.ends_with(space)) return space.size();
    }
    return 0;
}

}  // namespace

std::string probeOperationID(const std::string& consentId) {
    return std::string(kProbeOperationID) + ":" + text::asciiLowercased(consentId);
}

bool isExpectedProbeReply(std::string_view text) {
    while (const std::size_t n = spaceAt(text, true)) text.remove_prefix(n);
    while (const std::size_t n = spaceAt(text, false)) text.remove_suffix(n);
    return text == kProbeExpectedReply;
}

bool isMainlandMobileNumber(const std::string& phone) {
    static const std::regex pattern(kPhonePattern);
    return std::regex_match(phone, pattern);
}

}  // namespace quenby::cloud_account
