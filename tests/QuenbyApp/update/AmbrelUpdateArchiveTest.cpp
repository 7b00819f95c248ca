#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <system_error>

#include "QuenbyApp/update/AmbrelUpdateArchive.h"
#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyApp/update/UpdateTestData.h"
#include "support/TempDir.h"
#include "QuenbyApp/update/UpdateSigningKey.h"

namespace quenby::app {
namespace {

const testing::UpdateSigningKey& signingKey() {
    static const testing::UpdateSigningKey key;
    return key;
}

const std::string kContents = "PK\x03\x04 an archive of the next build";

AmbrelUpdateItem goodItem() {
    AmbrelUpdateItem item;
    item.feedSignatureValidated = true;
    item.channel = "ostra";
    item.fileURL = "https://downloads.example.com/ambrel/Ambrel-2.zip";
    item.length = kContents.size();
    item.enclosureAttributes[AmbrelUpdateItem::edSignatureAttribute] = signingKey().signBase64(kContents);
    item.versionString = "2";
    item.displayVersion = "0.2.0";
    return item;
}

int refusalCode(const std::function<void()>& action) { return testing::updateErrorCode(action); }

TEST(AmbrelUpdateArchiveTest, AcceptanceRules) {
    struct Case {
        const char* name;
        std::function<void(AmbrelUpdateItem&, std::string& key, std::string& channel)> change;
        bool accepted;
    };
    using Item = AmbrelUpdateItem;
    const std::vector<Case> cases = {
        {"valid", [](Item&, std::string&, std::string&) {}, true},
        {"upper-case DMG", [](Item& i, std::string&, std::string&) { i.fileURL = "https://d.example.com/A.DMG"; },
         true},
        {"dmg with a query", [](Item& i, std::string&, std::string&) { i.fileURL = "https://d.example.com/a.dmg?x=1"; },
         true},
        {"length at the cap", [](Item& i, std::string&, std::string&) { i.length = 268435456; }, true},
        {"standard channel configured",
         [](Item& i, std::string&, std::string& c) {
             i.channel = "standard";
             c = "standard";
         },
         true},
        {"feed signature not validated", [](Item& i, std::string&, std::string&) { i.feedSignatureValidated = false; },
         false},
        {"unknown configured channel",
         [](Item& i, std::string&, std::string& c) {
             i.channel = "beta";
             c = "beta";
         },
         false},
        {"no channel", [](Item& i, std::string&, std::string&) { i.channel.reset(); }, false},
        {"other channel", [](Item& i, std::string&, std::string&) { i.channel = "standard"; }, false},
        {"channel in other case", [](Item& i, std::string&, std::string&) { i.channel = "Ostra"; }, false},
        {"no address", [](Item& i, std::string&, std::string&) { i.fileURL.reset(); }, false},
        {"plain http", [](Item& i, std::string&, std::string&) { i.fileURL = "http://d.example.com/a.zip"; }, false},
        {"user information",
         [](Item& i, std::string&, std::string&) { i.fileURL = "https://u:p@d.example.com/a.zip"; }, false},
        {"no host", [](Item& i, std::string&, std::string&) { i.fileURL = "https:///a.zip"; }, false},
        {"other extension", [](Item& i, std::string&, std::string&) { i.fileURL = "https://d.example.com/a.tar"; },
         false},
        {"no extension", [](Item& i, std::string&, std::string&) { i.fileURL = "https://d.example.com/zip"; }, false},
        {"length 0", [](Item& i, std::string&, std::string&) { i.length = 0; }, false},
        {"length past the cap", [](Item& i, std::string&, std::string&) { i.length = 268435457; }, false},
        {"signature missing",
         [](Item& i, std::string&, std::string&) { i.enclosureAttributes.clear(); }, false},
        {"signature of 63 bytes",
         [](Item& i, std::string&, std::string&) { i.enclosureAttributes["edSignature"] = encodeUpdateBase64(std::string(63, 's')); },
         false},
        {"signature of 65 bytes",
         [](Item& i, std::string&, std::string&) { i.enclosureAttributes["edSignature"] = encodeUpdateBase64(std::string(65, 's')); },
         false},
        {"signature not Base64",
         [](Item& i, std::string&, std::string&) { i.enclosureAttributes["edSignature"] = "%%%"; }, false},
        // The same 64 bytes with an unused bit set before the padding ("A",
        // "Q", "g" or "w" becomes the letter after it): another spelling
        // would name another archive.
        {"signature with unused bits set",
         [](Item& i, std::string&, std::string&) { ++i.enclosureAttributes["edSignature"].end()[-3]; }, false},
        {"key of 31 bytes", [](Item&, std::string& k, std::string&) { k.resize(31); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AmbrelUpdateItem item = goodItem();
        std::string key = signingKey().publicKey();
        std::string channel = "ostra";
        c.change(item, key, channel);
        const int code = refusalCode([&] { AmbrelUpdateArchive(item, key, channel); });
        EXPECT_EQ(code, c.accepted ? 0 : 2);
    }
}

TEST(AmbrelUpdateArchiveTest, IdentifierNamesTheExactArchive) {
    const AmbrelUpdateItem item = goodItem();
    const std::string key = signingKey().publicKey();
    const AmbrelUpdateArchive archive(item, key, "ostra");
    const std::string expected = sha256Hex(*item.fileURL + "|2|" + std::to_string(kContents.size()) + "|" +
                                           item.enclosureAttributes.at("edSignature") + "|" +
                                           encodeUpdateBase64(key));
    EXPECT_EQ(archive.identifier(), expected);
    EXPECT_EQ(archive.identifier().size(), 64u);
    EXPECT_EQ(archive.sourceExtension(), "zip");

    std::vector<std::function<void(AmbrelUpdateItem&)>> changes = {
        [](AmbrelUpdateItem& i) { i.fileURL = "https://downloads.example.com/ambrel/Ambrel-3.zip"; },
        [](AmbrelUpdateItem& i) { i.versionString = "3"; },
        [](AmbrelUpdateItem& i) { i.length += 1; },
        // The same bytes in another Base64 spelling are not re-encoded first.
        [](AmbrelUpdateItem& i) {
            i.enclosureAttributes["edSignature"] = signingKey().signBase64("other");
        },
    };
    for (size_t n = 0; n < changes.size(); ++n) {
        AmbrelUpdateItem changed = item;
        changes[n](changed);
        EXPECT_NE(AmbrelUpdateArchive(changed, key, "ostra").identifier(), archive.identifier()) << n;
    }
    const testing::UpdateSigningKey otherKey;
    EXPECT_NE(AmbrelUpdateArchive(item, otherKey.publicKey(), "ostra").identifier(), archive.identifier());
}

TEST(AmbrelUpdateArchiveTest, VerificationOfAFile) {
    testing::TempDir dir;
    const AmbrelUpdateArchive archive(goodItem(), signingKey().publicKey(), "ostra");
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    EXPECT_EQ(archive.verifiedData(write("good.zip", kContents)), kContents);

    std::string flipped = kContents;
    flipped[5] ^= 1;
    std::filesystem::create_symlink(dir / "good.zip", dir / "link.zip");
    std::filesystem::create_directory(dir / "folder.zip");
    const std::vector<std::pair<const char*, std::filesystem::path>> wrong = {
        {"one byte short", write("short.zip", kContents.substr(1))},
        {"one byte long", write("long.zip", kContents + "x")},
        {"same size, other bytes", write("flipped.zip", flipped)},
        {"a symbolic link", dir / "link.zip"},
        {"a folder", dir / "folder.zip"},
    };
    for (const auto& [name, path] : wrong) {
        EXPECT_EQ(refusalCode([&] { (void)archive.verifiedData(path); }), 3) << name;
    }
    EXPECT_THROW((void)archive.verifiedData(dir / "missing.zip"), std::system_error);

    EXPECT_NO_THROW(archive.verify(kContents));
    EXPECT_EQ(refusalCode([&] { archive.verify(flipped); }), 3);
}

TEST(AmbrelUpdateArchiveTest, AnotherKeysSignatureFails) {
    testing::TempDir dir;
    const testing::UpdateSigningKey otherKey;
    AmbrelUpdateItem item = goodItem();
    item.enclosureAttributes["edSignature"] = otherKey.signBase64(kContents);
    const AmbrelUpdateArchive archive(item, signingKey().publicKey(), "ostra");
    EXPECT_EQ(refusalCode([&] { archive.verify(kContents); }), 3);
}

TEST(AmbrelUpdateArchiveTest, ItemBuildIsTheDecimalVersion) {
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"1024", 1024}, {"1.2", 0}, {"", 0}, {"-3", 0}, {"+3", 0}, {"12a", 0}, {"007", 7},
        {"99999999999999999999999", 0}};
    for (const auto& [text, build] : cases) {
        AmbrelUpdateItem item;
        item.versionString = text;
        EXPECT_EQ(item.build(), build) << text;
    }
}

}  // namespace
}  // namespace quenby::app
