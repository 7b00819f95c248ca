// The install step on scratch folders with archives made at test time: every
// unsafe or foreign archive is refused with the running copy unchanged byte
// for byte and nothing left anywhere; a good one swaps in and relaunches.

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <sys/stat.h>

#include "QuenbyApp/update/AmbrelPreparedUpdateTransport.h"
#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/AmbrelUpdateInstaller.h"
#include "UpdateInstallTestSupport.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::update_testing;
namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& text, mode_t mode = 0644) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Every path below `root` with its type, mode and contents.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        std::string value = std::to_string(info.st_mode);
        if (S_ISREG(info.st_mode)) value += ":" + readAll(entry.path());
        entries[fs::relative(entry.path(), root).string()] = value;
    }
    return entries;
}

struct InstallStep : ::testing::Test {
    quenby::testing::TempDir dir;
    fs::path opt = dir / "home/.local/opt";
    fs::path running = opt / "Ambrel";
    fs::path staging = dir / "staging";
    TestSigner signer;
    std::vector<fs::path> relaunched;
    std::optional<AmbrelPreparedUpdateTransport> transport;

    InstallStep() {
        writeFile(running / "bin/ambrel", "#!/bin/sh\necho old copy\n", 0755);
        writeFile(running / "bin/ambrel-info.json", R"({"identifier":"com.quenby.app","build":"1","AmbrelEdition":"ostra"})");
        writeFile(running / "share/applications/com.quenby.app.desktop", "[Desktop Entry]\n");
        fs::create_directories(staging);
    }

    AmbrelUpdateInstaller installer(std::size_t entries = 10'000, std::uint64_t bytes = std::uint64_t{1} << 30) {
        return AmbrelUpdateInstaller({.runningCopy = running,
                                      .installedCopy = opt / "Ambrel",
                                      .publicKey = signer.publicKey(),
                                      .channel = "ostra",
                                      .identifier = "com.quenby.app",
                                      .maximumEntries = entries,
                                      .maximumUnpackedBytes = bytes,
                                      .relaunch = [this](const fs::path& program) { relaunched.push_back(program); }});
    }

    // Serves `zip` from a hand-off server as the source address `url` announced it.
    std::pair<AmbrelUpdateItem, std::string> served(const std::string& zip,
                                                    const std::string& url = "https://updates.example.com/Ambrel-2.zip") {
        const AmbrelUpdateItem item = signedItem(signer, zip, url);
        const AmbrelUpdateArchive archive(item, signer.publicKey(), "ostra");
        const fs::path file = staging / ("prepared." + archive.sourceExtension());
        writeFile(file, zip, 0600);
        transport.emplace(file, archive);
        transport->listen();
        return {item, *transport->url()};
    }

    // A copy's members laid out under `prefix`, as `cmake --install` does.
    void layOutCopy(const fs::path& prefix) {
        writeFile(prefix / "bin/ambrel", "#!/bin/sh\necho old copy\n", 0755);
        writeFile(prefix / "bin/ambrel-info.json", R"({"identifier":"com.quenby.app","build":"1","AmbrelEdition":"ostra"})");
        writeFile(prefix / "share/applications/com.quenby.app.desktop", "[Desktop Entry]\n");
        writeFile(prefix / "share/icons/hicolor/scalable/apps/com.quenby.app.svg", "<svg/>");
    }

    // Names beside the running copy other than the copy itself.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(running.parent_path()))
            if (entry.path() != running) names.push_back(entry.path().filename().string());
        return names;
    }
};

template <class Member>
std::vector<Member> with(std::vector<Member> members, Member extra) {
    members.push_back(std::move(extra));
    return members;
}

}  // namespace

TEST_F(InstallStep, RefusesUnsafeOrForeignArchivesAndChangesNothing) {
    std::vector<ZipMember> manyEntries = goodCopy();
    for (int i = 0; manyEntries.size() < 10'001; ++i) manyEntries.push_back({.name = "share/many/" + std::to_string(i)});

    const struct {
        const char* name;
        std::string zip;
        std::string url = "https://updates.example.com/Ambrel-2.zip";
        std::uint64_t cap = std::uint64_t{1} << 30;
    } cases[] = {
        {"parent folder", makeZip(with(goodCopy(), {.name = "../escaped", .data = "x"}))},
        {"nested parent folder", makeZip(with(goodCopy(), {.name = "share/../../escaped", .data = "x"}))},
        {"absolute path", makeZip(with(goodCopy(), {.name = (dir / "absolute").string(), .data = "x"}))},
        {"link out", makeZip(with(goodCopy(), {.name = "share/out", .mode = AE_IFLNK | 0777,
                                               .symlink = dir.path().string()}))},
        // Zip has no hard links; the archives that do are not read at all.
        {"hard link", makeTar(with(goodCopy(), {.name = "share/hard", .mode = AE_IFREG | 0644,
                                                .hardlink = "bin/ambrel"}))},
        {"device", makeRawZip(with(asRaw(goodCopy()), {.name = "share/device", .unixMode = 0020644}))},
        {"link in the external attributes", makeRawZip(with(asRaw(goodCopy()), {.name = "share/out", .data = "/",
                                                                                 .unixMode = 0120777}))},
        {"10,001 entries", makeZip(manyEntries)},
        {"expansion past the cap", makeZip(with(goodCopy(), {.name = "share/big", .zeros = 3u << 20})),
         "https://updates.example.com/Ambrel-2.zip", 2u << 20},
        {"disk image", makeZip(goodCopy()), "https://updates.example.com/Ambrel-2.DMG"},
        {"program of another application", makeZip(goodCopy("2", "org.example.other"))},
        {"information file of another application", makeZip(goodCopy("2", "com.quenby.app", "org.example.other"))},
        {"another build in the information file", makeZip(goodCopy("3"))},
        {"no program", makeZip({{.name = "bin/ambrel-info.json", .data = "{}"}})},
        {"not a zip", std::string(4096, 'x')},
    };
    const auto before = snapshot(dir.path() / "home");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [item, address] = served(c.zip, c.url);
        try {
            installer(10'000, c.cap).extract(item, address, {});
            ADD_FAILURE() << "accepted";
        } catch (const AmbrelUpdateError& e) {
            EXPECT_EQ(e.code(), AmbrelUpdateError::Code::verificationFailed);
            EXPECT_STREQ(e.what(), "更新包校验失败，已保留当前版本。");
        }
        EXPECT_EQ(snapshot(dir.path() / "home"), before);
        EXPECT_FALSE(fs::exists(dir / "escaped"));
        EXPECT_FALSE(fs::exists(dir / "absolute"));
        EXPECT_TRUE(relaunched.empty());
    }
}

TEST_F(InstallStep, FetchesOnlyFromTheHandOffAddress) {
    const std::string zip = makeZip(goodCopy());
    auto [item, address] = served(zip);
    const auto before = snapshot(dir.path() / "home");
    for (const std::string& other : {std::string("ambrel-prepared-update://unconfirmed/update.dmg"),
                                     std::string("https://127.0.0.1:1/update.zip"),
                                     std::string("http://localhost:1/update.zip"),
                                     std::string("http://127.0.0.1:1/update.zip")}) {
        SCOPED_TRACE(other);
        EXPECT_ANY_THROW(installer().extract(item, other, {}));
        EXPECT_EQ(snapshot(dir.path() / "home"), before);
    }
    try {
        installer().extract(item, "ambrel-prepared-update://unconfirmed/update.dmg", {});
    } catch (const AmbrelUpdateError& e) {
        EXPECT_EQ(e.code(), AmbrelUpdateError::Code::downloadUnavailable);
    }
    // A body that is not the announced one (another signature) is refused too.
    AmbrelUpdateItem forged = item;
    forged.enclosureAttributes[AmbrelUpdateItem::edSignatureAttribute] = base64(signer.sign("other bytes"));
    EXPECT_THROW(installer().extract(forged, address, {}), AmbrelUpdateError);
    EXPECT_EQ(snapshot(dir.path() / "home"), before);
}

TEST_F(InstallStep, AGoodArchiveSwapsInWithCleanModesAndRelaunches) {
    std::vector<ZipMember> members = goodCopy();
    members.push_back({.name = "bin/helper", .data = "#!/bin/sh\n", .mode = AE_IFREG | 06755});
    members.push_back({.name = "share/private", .data = "notes", .mode = AE_IFREG | 01600});
    members.push_back({.name = "share/group-only", .data = "x", .mode = AE_IFREG | 0710});
    members.push_back({.name = "share/locked/", .mode = AE_IFDIR | 0700});
    members.push_back({.name = "share/implied/deep/file", .data = "y"});
    // The installed copy is the application's own, whatever an update put in it.
    writeFile(running / "share/from-an-earlier-update", "z");
    const std::string zip = makeZip(members);
    auto [item, address] = served(zip);
    auto step = installer();

    const fs::path extracted = step.extract(item, address, {});
    EXPECT_EQ(extracted.parent_path(), opt);
    EXPECT_TRUE(extracted.filename().string().starts_with(".Ambrel-update-"));
    EXPECT_EQ(readAll(running / "bin/ambrel"), "#!/bin/sh\necho old copy\n");  // not yet
    EXPECT_EQ(modeOf(extracted), 0755u);
    EXPECT_EQ(modeOf(extracted / "bin/helper"), 0755u);
    EXPECT_EQ(modeOf(extracted / "share/private"), 0644u);
    EXPECT_EQ(modeOf(extracted / "share/group-only"), 0755u);
    EXPECT_EQ(modeOf(extracted / "share/locked"), 0755u);
    EXPECT_EQ(modeOf(extracted / "share/implied/deep"), 0755u);
    EXPECT_EQ(modeOf(extracted / "bin/ambrel-info.json"), 0644u);

    step.installAndRelaunch(extracted);
    EXPECT_EQ(readAll(running / "bin/ambrel"), goodCopy()[1].data);
    EXPECT_EQ(readAll(running / "share/private"), "notes");
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
    ASSERT_EQ(relaunched.size(), 1u);
    EXPECT_EQ(relaunched.front(), running / "bin/ambrel");
}

TEST_F(InstallStep, DiscardRemovesOnlyAnUnpackedCopy) {
    auto [item, address] = served(makeZip(goodCopy()));
    auto step = installer();
    const fs::path extracted = step.extract(item, address, {});
    step.discard(running);  // not one of its own: left alone
    EXPECT_TRUE(fs::exists(running / "bin/ambrel"));
    EXPECT_THROW(step.installAndRelaunch(dir / "elsewhere"), AmbrelUpdateError);
    step.discard(extracted);
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(relaunched.empty());
}

TEST_F(InstallStep, ACopyInASharedPrefixRefusesAndLeavesThePrefixAlone) {
    // `cmake --install --prefix ~/.local`: the copy's members among the
    // user's other programs and the data root.
    const fs::path prefix = dir / "home/.local";
    layOutCopy(prefix);
    writeFile(prefix / "bin/other-tool", "#!/bin/sh\n", 0755);
    writeFile(prefix / "share/Quenby/memories/2026-12-17.json", "{\"keep\":true}", 0600);
    running = prefix;
    const auto before = snapshot(dir.path() / "home");

    auto step = installer();
    const auto refused = step.refusal();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), AmbrelInstallationError::Kind::sharedFolder);
    EXPECT_STREQ(refused->what(), "此副本所在的文件夹还存放着其他文件，不能自行更新。请用新安装包重新安装，或把Ambrel安装到 "
                                  "~/.local/opt/Ambrel 后再检查更新。");

    // The install step refuses before it fetches or unpacks anything.
    auto [item, address] = served(makeZip(goodCopy()));
    try {
        step.extract(item, address, {});
        ADD_FAILURE() << "extracted";
    } catch (const AmbrelInstallationError& e) {
        EXPECT_EQ(e.kind(), AmbrelInstallationError::Kind::sharedFolder);
    }
    EXPECT_EQ(snapshot(dir.path() / "home"), before);
    EXPECT_TRUE(relaunched.empty());

    // So does each of the other shapes a shared folder takes: a data folder
    // alone, a link among the members, the home folder itself.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> add;
    } shapes[] = {
        {"data folder", [](const fs::path& p) { fs::create_directories(p / "share/Quenby"); }},
        {"link as a member", [](const fs::path& p) {
             fs::remove(p / "bin/ambrel-info.json");
             fs::create_symlink("/etc/hostname", p / "bin/ambrel-info.json");
         }},
        {"another desktop entry", [](const fs::path& p) { writeFile(p / "share/applications/other.desktop", ""); }},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const fs::path copy = dir / "shapes" / shape.name;
        layOutCopy(copy);
        shape.add(copy);
        running = copy;
        ASSERT_TRUE(installer().refusal());
        EXPECT_EQ(installer().refusal()->kind(), AmbrelInstallationError::Kind::sharedFolder);
    }
    running = dir / "home";
    EXPECT_TRUE(installer().refusal());
}

TEST_F(InstallStep, AFolderOfOnlyACopysMembersUpdatesUntilSomethingElseAppearsInIt) {
    running = dir / "apps/Ambrel";
    layOutCopy(running);
    auto step = installer();
    EXPECT_FALSE(step.refusal());

    auto [item, address] = served(makeZip(goodCopy()));
    const fs::path extracted = step.extract(item, address, {});
    // A foreign file after the download: the swap is refused, nothing changed.
    writeFile(running / "share/notes.txt", "mine");
    const auto before = snapshot(running);
    EXPECT_THROW(step.installAndRelaunch(extracted), AmbrelInstallationError);
    EXPECT_EQ(snapshot(running), before);
    EXPECT_TRUE(relaunched.empty());
    step.discard(extracted);
    EXPECT_TRUE(leftovers().empty());

    // Without it, the copy's own folder takes the update and nothing of the old one stays.
    fs::remove(running / "share/notes.txt");
    const fs::path again = step.extract(item, address, {});
    step.installAndRelaunch(again);
    EXPECT_EQ(readAll(running / "bin/ambrel"), goodCopy()[1].data);
    EXPECT_FALSE(fs::exists(running / "share/icons"));
    EXPECT_TRUE(leftovers().empty());
    ASSERT_EQ(relaunched.size(), 1u);
    // What the installer swapped in is no longer its own to discard.
    step.discard(again);
    EXPECT_TRUE(fs::exists(running / "bin/ambrel"));
}
