#pragma once

// The signed update feed: JSON {"items":[{channel, version, displayVersion,
// url, length, edSignature, description}]} at the feed address, and the
// Base64 text of a detached Ed25519 signature of its exact bytes at the same
// address with ".sig" added to the path. The signature is checked before a
// byte of the feed is parsed.

#include <cstddef>
#include <cstdint>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyApp/update/AmbrelUpdateItem.h"
#include "QuenbyApp/update/AmbrelUpdatePreparer.h"

namespace quenby::app {

struct UpdateFeed {
    static constexpr std::size_t maximumFeedBytes = 1024 * 1024;
    static constexpr std::size_t maximumSignatureBytes = 1024;

    // The feed's items, each marked as coming from a validated feed. An item
    // that is not an object of the expected fields and types (version decimal
    // text, length a non-negative integer) is skipped. Throws AmbrelUpdateError
    // code 2 when the text is no feed at all.
    static std::vector<AmbrelUpdateItem> parse(std::string_view bytes);

    // The items of `channels` whose build is greater than `runningBuild`,
    // highest build first.
    static std::vector<AmbrelUpdateItem> newerItems(std::vector<AmbrelUpdateItem> items,
                                                    const std::set<std::string>& channels,
                                                    std::uint64_t runningBuild);

    // "<path>.sig" beside the feed address.
    static std::string signatureAddress(const std::string& feedURL);

    // Blocking. Fetches the feed and its signature, checks the signature with
    // the raw 32-byte `publicKey` and parses the feed. Throws AmbrelUpdateError
    // code 2 for a missing, oversized or failing signature or an oversized or
    // malformed feed, code 4 when the feed's reply is not 200,
    // quenby::HttpTransportError for transfer failures and AmbrelUpdateCancelled.
    static std::vector<AmbrelUpdateItem> fetch(const std::string& feedURL, const std::string& publicKey,
                                               const AmbrelUpdateTransferPolicy& policy, std::stop_token stop);
};

}  // namespace quenby::app
