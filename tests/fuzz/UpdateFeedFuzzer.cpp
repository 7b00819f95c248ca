// libFuzzer target over what the update reads from its server before any
// signature check passes: the feed's items, the Base64 text of signatures and
// the release notes the prompt shows. The first byte picks the reader:
// - feed: every item read is written again as a feed item and reads back the same;
// - Base64: accepted text is the one text the encoder writes for its bytes;
// - notes: the cleaned text is valid UTF-8 of at most 2,000 characters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/AmbrelUpdatePrompt.h"
#include "QuenbyApp/update/UpdateFeed.h"
#include "QuenbyApp/update/UpdateSignature.h"
#include "tests/fuzz/FuzzRoundTrip.h"

namespace {

using namespace quenby;
using namespace quenby::app;
using fuzz::check;

nlohmann::json feedItem(const AmbrelUpdateItem& item) {
    nlohmann::json entry = {{"channel", *item.channel},
                            {"version", item.versionString},
                            {"displayVersion", item.displayVersion},
                            {"url", *item.fileURL},
                            {"length", item.length},
                            {"edSignature", item.enclosureAttributes.at(AmbrelUpdateItem::edSignatureAttribute)}};
    if (item.itemDescription) entry["description"] = *item.itemDescription;
    return entry;
}

void feed(std::string_view text) {
    std::vector<AmbrelUpdateItem> items;
    try {
        items = UpdateFeed::parse(text);
    } catch (const AmbrelUpdateError&) {
        return;
    }
    nlohmann::json written = {{"items", nlohmann::json::array()}};
    for (const AmbrelUpdateItem& item : items) {
        check(item.feedSignatureValidated && item.channel && item.fileURL);
        (void)item.build();
        written["items"].push_back(feedItem(item));
    }
    check(UpdateFeed::parse(written.dump()) == items);
    (void)UpdateFeed::newerItems(items, {"ostra", "standard"}, 1);
}

void base64(std::string_view text) {
    const auto bytes = decodeUpdateBase64(text);
    if (bytes) check(encodeUpdateBase64(*bytes) == text);
}

void notes(std::string_view text) {
    const std::string cleaned = cleanedUpdateNotes(std::string(text));
    check(text::isValidUTF8(cleaned));
    check(text::characterCount(cleaned) <= 2'000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input in = fuzz::split(data, size);
    switch (in.mode % 3) {
        case 0:
            feed(in.text);
            break;
        case 1:
            base64(in.text);
            break;
        default:
            notes(in.text);
            break;
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    AmbrelUpdateItem item;
    item.channel = "ostra";
    item.versionString = "2";
    item.displayVersion = "0.2.0";
    item.fileURL = "https://downloads.example.com/Ambrel-2.zip";
    item.length = 1000;
    item.enclosureAttributes[AmbrelUpdateItem::edSignatureAttribute] = encodeUpdateBase64(std::string(64, 's'));
    item.itemDescription = "<ul><li>更快</li></ul>";
    const nlohmann::json feed = {{"items", {feedItem(item), {{"channel", "standard"}}}}};
    fuzz::writeSeedsIfAsked({
        {0, feed.dump()},
        {1, encodeUpdateBase64(std::string(64, 's'))},
        {1, "AA=="},
        {2, "<ul>\n <li>一</li><li>二</li>\n</ul> &amp;lt; &quot;<<b>x 1 < 2 <> 3"},
    });
    return 0;
}
