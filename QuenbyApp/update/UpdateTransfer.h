#pragma once

// One GET of an update resource (the feed, its signature, an archive) through
// the engine's HttpClient: certificates checked, redirects followed only to
// https, nothing cached or stored, the policy's time-outs, a bound on the body.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "QuenbyApp/update/AmbrelUpdatePreparer.h"

namespace quenby::app {

struct UpdateTransferResult {
    long status = 0;       // of the final response
    std::string finalURL;  // after the redirects that were followed
    // The body (announced or received) passed `maxBytes`; the transfer stopped.
    bool overLimit = false;
};

// Fetches `url`, giving the final 200 response's body to `sink` in pieces
// (other responses' bodies are dropped); a sink answering false ends the
// transfer with a quenby::HttpTransportError. A redirect to anything but https
// is not followed and becomes the final response. Throws AmbrelUpdateCancelled
// when `stop` is requested and quenby::HttpTransportError for transfer failures.
UpdateTransferResult fetchUpdateResource(const std::string& url, std::uint64_t maxBytes,
                                         const AmbrelUpdateTransferPolicy& policy, std::stop_token stop,
                                         const std::function<bool(std::string_view)>& sink);

}  // namespace quenby::app
