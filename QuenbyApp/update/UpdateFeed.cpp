#include "QuenbyApp/update/UpdateFeed.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/UpdateAddress.h"
#include "QuenbyApp/update/UpdateSignature.h"
#include "QuenbyApp/update/UpdateTransfer.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby::app {

namespace {

[[noreturn]] void refuseFeed() { throw AmbrelUpdateError(AmbrelUpdateError::Code::invalidItem); }

bool isDecimal(const std::string& text) {
    return !text.empty() && text.size() <= 19 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<AmbrelUpdateItem> itemOf(const nlohmann::json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto text = [&](const char* key) -> std::optional<std::string> {
        const auto it = entry.find(key);
        if (it == entry.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const auto channel = text("channel");
    const auto version = text("version");
    const auto displayVersion = text("displayVersion");
    const auto url = text("url");
    const auto signature = text("edSignature");
    const auto length = entry.find("length");
    if (!channel || !version || !isDecimal(*version) || !displayVersion || !url || !signature ||
        length == entry.end() || !length->is_number_unsigned()) {
        return std::nullopt;
    }
    const auto description = entry.find("description");
    if (description != entry.end() && !description->is_string()) return std::nullopt;

    AmbrelUpdateItem item;
    item.feedSignatureValidated = true;
    item.channel = *channel;
    item.fileURL = *url;
    item.length = length->get<std::uint64_t>();
    item.enclosureAttributes[AmbrelUpdateItem::edSignatureAttribute] = *signature;
    item.versionString = *version;
    item.displayVersion = *displayVersion;
    if (description != entry.end()) item.itemDescription = description->get<std::string>();
    return item;
}

// The body of a 200 reply, at most `limit` bytes; none for another status.
std::optional<std::string> fetchText(const std::string& url, std::size_t limit,
                                     const AmbrelUpdateTransferPolicy& policy, std::stop_token stop,
                                     bool& overLimit) {
    std::string body;
    const auto result = fetchUpdateResource(url, limit, policy, stop, [&](std::string_view bytes) {
        body.append(bytes);
        return true;
    });
    overLimit = result.overLimit;
    if (result.overLimit || result.status != 200) return std::nullopt;
    return body;
}

}  // namespace

std::vector<AmbrelUpdateItem> UpdateFeed::parse(std::string_view bytes) {
    const auto feed = parseJSONIfWellFormed(bytes);
    if (!feed || !feed->is_object()) refuseFeed();
    const auto entries = feed->find("items");
    if (entries == feed->end() || !entries->is_array()) refuseFeed();
    std::vector<AmbrelUpdateItem> items;
    for (const auto& entry : *entries) {
        if (auto item = itemOf(entry)) items.push_back(std::move(*item));
    }
    return items;
}

std::vector<AmbrelUpdateItem> UpdateFeed::newerItems(std::vector<AmbrelUpdateItem> items,
                                                     const std::set<std::string>& channels,
                                                     std::uint64_t runningBuild) {
    std::erase_if(items, [&](const AmbrelUpdateItem& item) {
        return !item.channel || channels.count(*item.channel) == 0 || item.build() <= runningBuild;
    });
    std::stable_sort(items.begin(), items.end(),
                     [](const AmbrelUpdateItem& a, const AmbrelUpdateItem& b) { return a.build() > b.build(); });
    return items;
}

std::string UpdateFeed::signatureAddress(const std::string& feedURL) {
    const auto address = UpdateAddress::parse(feedURL);
    return address ? address->withPathSuffix(".sig") : feedURL + ".sig";
}

std::vector<AmbrelUpdateItem> UpdateFeed::fetch(const std::string& feedURL, const std::string& publicKey,
                                                const AmbrelUpdateTransferPolicy& policy, std::stop_token stop) {
    bool overLimit = false;
    const auto feed = fetchText(feedURL, maximumFeedBytes, policy, stop, overLimit);
    if (overLimit) refuseFeed();
    if (!feed) throw AmbrelUpdateError(AmbrelUpdateError::Code::downloadUnavailable);
    const auto signatureText = fetchText(signatureAddress(feedURL), maximumSignatureBytes, policy, stop, overLimit);
    if (!signatureText) refuseFeed();
    // The signature file may end with a line break.
    std::string_view trimmed(*signatureText);
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' ')) {
        trimmed.remove_suffix(1);
    }
    const auto signature = decodeUpdateBase64(trimmed);
    if (!signature || signature->size() != 64 || !verifyUpdateSignature(publicKey, *signature, *feed)) {
        refuseFeed();
    }
    return parse(*feed);
}

}  // namespace quenby::app
