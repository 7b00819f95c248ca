#pragma once

// Canned replies of the account endpoints for the fake cloud service: the
// capabilities, the account record, consents, sign-in and sign-out, in the
// service's snake-case reply form. Bodies come as JSON so a test can change
// one member before serving them.

#include <cstdint>
#include <optional>
#include <string>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "support/FakeCloudService.h"

namespace quenby::testing {

// A production service that dispatches with a worker: privacy "privacy-3",
// scope "cn-mainland", destination "bailian-beijing", 4096 prompt bytes.
Json capabilitiesBody();
// One grant with `available` units by the service's own count, "active" unless said otherwise.
Json entitlementBody(int64_t available, const std::string& status = "active");
// The account of `user` on `device` with one active grant of `units` units.
Json meBody(const Uuid& user, const Uuid& device, int64_t units = 100);

ScriptedReply challengeReply(const Uuid& challengeId);
// The token reply of a sign-in; `device` absent leaves "device_id" out.
ScriptedReply signedInReply(const std::string& accessToken, const std::string& refreshToken, const Uuid& user,
                            const std::optional<Uuid>& device, int64_t expiresIn = 900,
                            int64_t refreshExpiresIn = 2'592'000);
ScriptedReply loggedOutReply();
ScriptedReply consentGrantedReply(const Uuid& consentId);
ScriptedReply consentRevokedReply();

// Serves "v1/service-capabilities" and "v1/me" for `user` on `device`.
void serveAccount(FakeCloudService& cloud, const Uuid& user, const Uuid& device,
                  const Json& capabilities = capabilitiesBody(), int64_t units = 100);

}  // namespace quenby::testing
