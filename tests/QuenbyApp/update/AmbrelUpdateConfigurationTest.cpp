#include <gtest/gtest.h>

#include <fstream>

#include "QuenbyApp/update/AmbrelUpdateConfiguration.h"
#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/UpdateTestData.h"
#include "support/DeepJSON.h"
#include "support/TempDir.h"
#include "QuenbyApp/update/UpdateSigningKey.h"

namespace quenby::app {
namespace {

using nlohmann::json;

json validInfo() {
    static const std::string key = testing::UpdateSigningKey().publicKeyBase64();
    return testing::configuredUpdateInfo(key);
}

struct ConfigurationCase {
    const char* name;
    std::function<void(json&)> change;
    bool accepted;
};

TEST(AmbrelUpdateConfigurationTest, AppliesEveryRuleInOrder) {
    const std::string key31 = encodeUpdateBase64(std::string(31, 'k'));
    const std::vector<ConfigurationCase> cases = {
        {"valid", [](json&) {}, true},
        {"channel equal to the edition", [](json& i) { i["AmbrelUpdateChannel"] = "ostra"; }, true},
        {"channel not text is the edition", [](json& i) { i["AmbrelUpdateChannel"] = 3; }, true},
        {"feed with a query", [](json& i) { i["updateFeedURL"] = "https://u.example.com/f.json?c=1"; }, true},
        {"standard edition in this build", [](json& i) { i["AmbrelEdition"] = "standard"; }, false},
        {"edition missing", [](json& i) { i.erase("AmbrelEdition"); }, false},
        {"edition not text", [](json& i) { i["AmbrelEdition"] = true; }, false},
        {"another channel", [](json& i) { i["AmbrelUpdateChannel"] = "standard"; }, false},
        {"feed over http", [](json& i) { i["updateFeedURL"] = "http://u.example.com/feed.json"; }, false},
        {"feed with a fragment", [](json& i) { i["updateFeedURL"] = "https://u.example.com/feed.json#x"; }, false},
        {"feed with a user", [](json& i) { i["updateFeedURL"] = "https://me@u.example.com/feed.json"; }, false},
        {"feed with a password", [](json& i) { i["updateFeedURL"] = "https://me:pw@u.example.com/f"; }, false},
        {"feed without a host", [](json& i) { i["updateFeedURL"] = "https:///feed.json"; }, false},
        {"feed not an address", [](json& i) { i["updateFeedURL"] = "feed.json"; }, false},
        {"feed missing", [](json& i) { i.erase("updateFeedURL"); }, false},
        {"key of 31 bytes", [&](json& i) { i["updatePublicEDKey"] = key31; }, false},
        {"key of 33 bytes", [](json& i) { i["updatePublicEDKey"] = encodeUpdateBase64(std::string(33, 'k')); },
         false},
        {"key not Base64", [](json& i) { i["updatePublicEDKey"] = "not base64!"; }, false},
        {"key with a line break",
         [](json& i) { i["updatePublicEDKey"] = i["updatePublicEDKey"].get<std::string>() + "\n"; }, false},
        {"signed feed as text", [](json& i) { i["updateRequiresSignedFeed"] = "true"; }, false},
        {"signed feed false", [](json& i) { i["updateRequiresSignedFeed"] = false; }, false},
        {"signed feed missing", [](json& i) { i.erase("updateRequiresSignedFeed"); }, false},
        {"verify flag as text", [](json& i) { i["updateVerifiesBeforeExtraction"] = "true"; }, false},
        {"verify flag as 1", [](json& i) { i["updateVerifiesBeforeExtraction"] = 1; }, false},
        {"verify flag missing", [](json& i) { i.erase("updateVerifiesBeforeExtraction"); }, false},
        {"empty dictionary", [](json& i) { i = json::object(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json info = validInfo();
        c.change(info);
        if (c.accepted) {
            const AmbrelUpdateConfiguration configuration(info, "ostra");
            EXPECT_EQ(configuration.channel, "ostra");
            EXPECT_EQ(configuration.feedURL, info["updateFeedURL"].get<std::string>());
            EXPECT_EQ(configuration.publicKey.size(), 32u);
        } else {
            try {
                AmbrelUpdateConfiguration configuration(info, "ostra");
                ADD_FAILURE() << "accepted";
            } catch (const AmbrelUpdateError& error) {
                EXPECT_EQ(error.number(), 5);
                EXPECT_STREQ(error.what(), "当前安装包的更新配置不完整或渠道不匹配，请重新下载安装包。");
            }
        }
    }
}

TEST(AmbrelUpdateConfigurationTest, AnUnknownExpectedEditionIsRefused) {
    json info = validInfo();
    info["AmbrelEdition"] = "pro";
    EXPECT_THROW(AmbrelUpdateConfiguration(info, "pro"), AmbrelUpdateError);
    info["AmbrelEdition"] = "standard";
    EXPECT_EQ(AmbrelUpdateConfiguration(info, "standard").channel, "standard");
}

TEST(AmbrelUpdateConfigurationTest, AMissingOrBrokenFileReadsAsTheEmptyDictionary) {
    testing::TempDir dir;
    const auto program = dir / "bin" / "ambrel";
    const auto file = AmbrelUpdateConfiguration::infoFileOf(program);
    EXPECT_EQ(file, dir / "bin" / "ambrel-info.json");
    EXPECT_EQ(AmbrelUpdateConfiguration::readInfo(file), json::object());
    std::filesystem::create_directories(file.parent_path());
    const std::string deep = R"({"build":"2","detail":)" + testing::nestedArrays() + "}";
    for (const std::string& text : {std::string("{not json"), std::string("[1,2]"), std::string("\"text\""), deep}) {
        std::ofstream(file) << text;
        EXPECT_EQ(AmbrelUpdateConfiguration::readInfo(file), json::object()) << text.substr(0, 40);
    }
    std::ofstream(file) << validInfo().dump();
    EXPECT_EQ(AmbrelUpdateConfiguration::readInfo(file), validInfo());
}

}  // namespace
}  // namespace quenby::app
