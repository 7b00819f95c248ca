#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/UpdateFeed.h"
#include "QuenbyApp/update/UpdateSignature.h"
#include "QuenbyApp/update/UpdateSigningKey.h"
#include "QuenbyApp/update/UpdateTestData.h"
#include "support/DeepJSON.h"
#include "support/TestHttpsServer.h"

namespace quenby::app {
namespace {

using nlohmann::json;
using testing::ScriptedReply;
using testing::TestHttpsServer;

json feedItem(const std::string& channel, const std::string& version) {
    json item = testing::updateFeedItem(channel, version);
    item["description"] = "<ul><li>更快</li></ul>";
    return item;
}

using testing::updateErrorCode;

TEST(UpdateFeedTest, ParsesItemsAndSkipsMalformedOnes) {
    std::vector<std::function<void(json&)>> breaks = {
        [](json& i) { i.erase("channel"); },
        [](json& i) { i["version"] = "1.2"; },
        [](json& i) { i["version"] = 7; },
        [](json& i) { i["length"] = "1000"; },
        [](json& i) { i["length"] = -1; },
        [](json& i) { i["length"] = 1.5; },
        [](json& i) { i.erase("url"); },
        [](json& i) { i.erase("edSignature"); },
        [](json& i) { i.erase("displayVersion"); },
        [](json& i) { i["description"] = 3; },
        [](json& i) { i = "an item"; },
    };
    json feed{{"items", json::array()}};
    for (auto& change : breaks) {
        json item = feedItem("ostra", "9");
        change(item);
        feed["items"].push_back(item);
    }
    json plain = feedItem("ostra", "2");
    plain.erase("description");
    feed["items"].push_back(plain);
    feed["items"].push_back(feedItem("standard", "3"));

    const auto items = UpdateFeed::parse(feed.dump());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].versionString, "2");
    EXPECT_EQ(items[0].displayVersion, "0.2.0");
    EXPECT_EQ(items[0].fileURL, "https://downloads.example.com/Ambrel-2.zip");
    EXPECT_EQ(items[0].length, 1000u);
    EXPECT_EQ(items[0].enclosureAttributes.at("edSignature"), std::string(86, 'A') + "==");
    EXPECT_TRUE(items[0].feedSignatureValidated);
    EXPECT_FALSE(items[0].itemDescription.has_value());
    EXPECT_EQ(items[1].itemDescription, "<ul><li>更快</li></ul>");

    const std::string deep = R"({"items":[],"detail":)" + testing::nestedArrays() + "}";
    for (const std::string& notAFeed : {std::string(), std::string("[]"), std::string("{}"),
                                        std::string("{\"items\":{}}"), std::string("{\"items\":[]"), deep}) {
        EXPECT_EQ(updateErrorCode([&] { UpdateFeed::parse(notAFeed); }), 2) << notAFeed.substr(0, 40);
    }
}

TEST(UpdateBase64Test, OnlyTheCanonicalSpellingDecodes) {
    const struct {
        const char* text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"", std::string()},
        {"AA==", std::string(1, '\0')},
        {"AAA=", std::string(2, '\0')},
        {"AAAA", std::string(3, '\0')},
        {"/w==", std::string("\xff")},
        {"//8=", std::string("\xff\xff")},
        // Unused bits after the last byte must be zero.
        {"AG==", std::nullopt},
        {"AB==", std::nullopt},
        {"/x==", std::nullopt},
        {"AAB=", std::nullopt},
        {"//9=", std::nullopt},
        {"AA=A", std::nullopt},
        {"A===", std::nullopt},
        {"AA", std::nullopt},
        {"AA==AAAA", std::nullopt},
        {"AA AA==", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeUpdateBase64(c.text), c.bytes) << c.text;
        if (c.bytes) EXPECT_EQ(encodeUpdateBase64(*c.bytes), c.text);
    }
}

TEST(UpdateFeedTest, OnlyNewerItemsOfTheChannelHighestFirst) {
    std::vector<AmbrelUpdateItem> items;
    for (const auto& [channel, version] : std::vector<std::pair<std::string, std::string>>{
             {"ostra", "4"}, {"standard", "9"}, {"ostra", "3"}, {"ostra", "12"}, {"ostra", "2"}, {"ostra", "1"}}) {
        AmbrelUpdateItem item;
        item.channel = channel;
        item.versionString = version;
        items.push_back(item);
    }
    AmbrelUpdateItem noChannel;
    noChannel.versionString = "20";
    items.push_back(noChannel);

    const auto newer = UpdateFeed::newerItems(items, {"ostra"}, 3);
    std::vector<std::string> versions;
    for (const auto& item : newer) versions.push_back(item.versionString);
    EXPECT_EQ(versions, (std::vector<std::string>{"12", "4"}));
    EXPECT_TRUE(UpdateFeed::newerItems(items, {"ostra"}, 12).empty());
    EXPECT_TRUE(UpdateFeed::newerItems(items, {}, 0).empty());
}

TEST(UpdateFeedTest, SignatureAddressAddsToThePath) {
    EXPECT_EQ(UpdateFeed::signatureAddress("https://u.example.com/ostra/feed.json"),
              "https://u.example.com/ostra/feed.json.sig");
    EXPECT_EQ(UpdateFeed::signatureAddress("https://u.example.com/feed.json?edition=ostra"),
              "https://u.example.com/feed.json.sig?edition=ostra");
}

class UpdateFeedFetchTest : public ::testing::Test {
protected:
    UpdateFeedFetchTest() { policy.extraAuthorityFile = testing::testCertificateFiles().authority.string(); }

    void serve(const std::string& feed, std::optional<std::string> signature) {
        server.reply("GET", "/feed.json", ScriptedReply::json(200, feed));
        if (signature) {
            ScriptedReply reply;
            reply.body = *signature;
            server.reply("GET", "/feed.json.sig", reply);
        }
    }
    std::vector<AmbrelUpdateItem> fetch() {
        return UpdateFeed::fetch(server.baseUrl() + "/feed.json", key.publicKey(), policy, {});
    }

    testing::UpdateSigningKey key;
    AmbrelUpdateTransferPolicy policy;
    TestHttpsServer server;
    std::string feed = json{{"items", {feedItem("ostra", "2"), feedItem("standard", "3")}}}.dump();
};

TEST_F(UpdateFeedFetchTest, AValidlySignedFeedIsRead) {
    serve(feed, key.signBase64(feed) + "\n");
    const auto items = fetch();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].channel, "ostra");
}

TEST_F(UpdateFeedFetchTest, ABadOrMissingSignatureRefusesTheWholeFeed) {
    const testing::UpdateSigningKey otherKey;
    const std::string tampered = feed + " ";
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> signature;
        int code;
    };
    const std::vector<Case> cases = {
        {"missing signature", feed, std::nullopt, 2},
        {"another key's signature", feed, otherKey.signBase64(feed), 2},
        {"signature of other bytes", tampered, key.signBase64(feed), 2},
        {"signature not Base64", feed, "not a signature", 2},
        {"signature of 63 bytes", feed, encodeUpdateBase64(key.sign(feed).substr(1)), 2},
        {"signature past 1 KiB", feed, key.signBase64(feed) + std::string(1024, '\n'), 2},
        {"feed past 1 MiB", std::string(1024 * 1024 + 1, ' '), key.signBase64(std::string(1024 * 1024 + 1, ' ')), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("GET", "/feed.json", ScriptedReply::json(200, c.body));
        server.reply("GET", "/feed.json.sig", c.signature ? [&] {
            ScriptedReply reply;
            reply.body = *c.signature;
            return reply;
        }() : ScriptedReply::json(404, ""));
        EXPECT_EQ(updateErrorCode([&] { fetch(); }), c.code);
    }
    server.reply("GET", "/feed.json", ScriptedReply::json(503, ""));
    EXPECT_EQ(updateErrorCode([&] { fetch(); }), 4);
}

}  // namespace
}  // namespace quenby::app
