#pragma once

// The fixed values of the account operations: the service's paths, where
// consented content may go, the connection check's probe and the rules of
// phone sign-in.

#include <string>
#include <string_view>

#include "QuenbyCore/foundation/Uuid.h"

namespace quenby::cloud_account {

// Paths relative to the endpoint.
inline constexpr const char* kCapabilitiesPath = "v1/service-capabilities";
inline constexpr const char* kMePath = "v1/me";
inline constexpr const char* kConsentsPath = "v1/consents";
inline constexpr const char* kChallengesPath = "v1/auth/challenges";
inline constexpr const char* kVerifyPath = "v1/auth/verify";
inline constexpr const char* kLogoutPath = "v1/auth/logout";
inline constexpr const char* kRefreshPath = "v1/auth/refresh";
// An access token with more than this many seconds left is sent as it is;
// one closer to its end is rotated first.
inline constexpr double kAccessTokenMarginSeconds = 30.0;
// "v1/workspaces/<workspace>/consent", the identifier in canonical upper-case text.
std::string workspaceConsentPath(const Uuid& workspaceId);

// Where consented content may be processed. The development service's
// destination and scope are allowed only while development is.
inline constexpr std::string_view kProductionDestination = "bailian-beijing";
inline constexpr std::string_view kDevelopmentDestination = "local-stub";
inline constexpr std::string_view kMainlandScope = "cn-mainland";
inline constexpr std::string_view kElasticScope = "china-elastic";
inline constexpr std::string_view kDevelopmentScope = "local-stub";
bool isAllowedDestination(std::string_view destination, bool allowsDevelopment);
bool isAllowedInferenceScope(std::string_view scope, bool allowsDevelopment);

// The connection check: one synthetic job that carries no user data and whose
// only right answer, once trimmed, is exactly kProbeExpectedReply.
inline constexpr const char* kProbeOperationID = "connection-check";
// The probe's operation under the consent `consentId`: each consent has its
// own journal record, so a check after a consent was withdrawn and granted
// again, or renewed for a new privacy version, runs afresh.
std::string probeOperationID(const std::string& consentId);
inline constexpr const char* kProbePrompt =
    "Reply with the single word OK. This is a synthetic connection check with no user data.";
inline constexpr const char* kProbePromptVersion = "synthetic.v1";
inline constexpr std::string_view kProbeExpectedReply = "OK";
// The reply with white space and line breaks trimmed from both ends is exactly "OK".
bool isExpectedProbeReply(std::string_view text);

// An eleven-digit mainland mobile number, matched whole, nothing trimmed.
inline constexpr const char* kPhonePattern = "^1[3-9][0-9]{9}$";
bool isMainlandMobileNumber(const std::string& phone);
// The device name sent at sign-in when the system reports none.
inline constexpr const char* kFallbackDeviceName = "电脑";

}  // namespace quenby::cloud_account
