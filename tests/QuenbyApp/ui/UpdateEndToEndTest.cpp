// Self-update in the real program on a private desktop: the copy installed in
// the scratch home's ~/.local/opt/Ambrel finds build 2 on a local signed feed
// and prepares it in the background; a second launch shows it ready;
// "重启并安装" swaps the folder, the old process exits 0 having removed the
// installed archive from the cache, and the program in that folder runs
// again, now at build 2.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <nlohmann/json.hpp>

#include "QuenbyApp/ui/EndToEndSteps.h"
#include "QuenbyApp/update/UpdateSigningKey.h"
#include "support/AppUnderTest.h"
#include "support/TestHttpsServer.h"

using quenby::testing::AccessibilitySwitch;
using quenby::testing::AppUnderTest;
using quenby::testing::atspi;
using quenby::testing::eventually;
using quenby::testing::processOf;
using quenby::testing::readAll;
using quenby::testing::runProgram;
using quenby::testing::ScopedEnv;
using quenby::testing::ScriptedReply;
using quenby::testing::Subprocess;
using quenby::testing::TestHttpsServer;
using quenby::testing::UpdateSigningKey;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// A zip of the folder `root`, its members named relative to it, with
// `replaced` standing in for the named members' contents. Folders and regular
// files only, as the install step accepts.
std::string zipFolder(const fs::path& root, const std::map<std::string, std::string>& replaced) {
    std::string out;
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_set_options(writer, "zip:compression=deflate,zip:compression-level=1");
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open(
        writer, &out, nullptr,
        [](archive*, void* target, const void* buffer, size_t size) -> la_ssize_t {
            static_cast<std::string*>(target)->append(static_cast<const char*>(buffer), size);
            return static_cast<la_ssize_t>(size);
        },
        nullptr);
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string name = item.path().lexically_relative(root).string();
        const auto permissions = static_cast<mode_t>(item.symlink_status().permissions() & fs::perms::mask);
        archive_entry* entry = archive_entry_new();
        if (item.is_directory()) {
            archive_entry_set_pathname(entry, (name + "/").c_str());
            archive_entry_set_mode(entry, AE_IFDIR | 0755);
            archive_write_header(writer, entry);
        } else {
            EXPECT_TRUE(item.is_regular_file() && !item.is_symlink()) << name;
            const auto found = replaced.find(name);
            const std::string data = found != replaced.end() ? found->second : readFile(item.path());
            archive_entry_set_pathname(entry, name.c_str());
            archive_entry_set_mode(entry, AE_IFREG | permissions);
            archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
            archive_write_header(writer, entry);
            archive_write_data(writer, data.data(), data.size());
        }
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

}  // namespace

TEST(UpdateEndToEndTest, APreparedUpdateInstallsAfterConfirmationAndRelaunchesAtTheNewBuild) {
    AppUnderTest session(AccessibilitySwitch::turnedOn);
    ASSERT_TRUE(session.logindReady()) << "the mock logind did not start";
    ASSERT_TRUE(session.desktopReady()) << "the desktop or the accessibility bus did not start";
    const fs::path home = session.dir() / "home";
    fs::create_directories(home);
    ScopedEnv homeVariable("HOME", home.string());
    const fs::path copy = home / ".local/opt/Ambrel";
    ASSERT_EQ(runProgram({CMAKE_COMMAND_PATH, "--install", AMBREL_BUILD_DIR, "--prefix", copy.string()}), 0);

    // The installed copy is build 1 and reads its feed from the local server;
    // the feed offers the same files as build 2.
    UpdateSigningKey key;
    TestHttpsServer server;
    const fs::path infoFile = copy / "bin/ambrel-info.json";
    nlohmann::json info = nlohmann::json::parse(readFile(infoFile));
    info["build"] = "1";
    info["displayVersion"] = "0.1.0";
    info["updateFeedURL"] = server.baseUrl() + "/ostra/feed.json";
    info["updatePublicEDKey"] = key.publicKeyBase64();
    info.erase("AmbrelUpdateChannel");
    nlohmann::json next = info;
    next["build"] = "2";
    next["displayVersion"] = "0.2.0";
    // The archive's program is this one without its debugging sections: the
    // test build's program is far larger than an archive may be.
    const fs::path stripped = session.dir() / "ambrel-stripped";
    ASSERT_EQ(runProgram({"strip", "--strip-debug", "-o", stripped.string(), (copy / "bin/ambrel").string()}), 0);
    const std::string archive =
        zipFolder(copy, {{"bin/ambrel-info.json", next.dump()}, {"bin/ambrel", readFile(stripped)}});
    fs::remove(stripped);
    ASSERT_LE(archive.size(), 256u << 20) << "the archive is larger than an update may be";
    writeFile(infoFile, info.dump());

    const nlohmann::json item{{"channel", "ostra"},
                              {"version", "2"},
                              {"displayVersion", "0.2.0"},
                              {"url", server.baseUrl() + "/Ambrel-0.2.0.zip"},
                              {"length", archive.size()},
                              {"edSignature", key.signBase64(archive)},
                              {"description", "<p>修复与改进</p>"}};
    const std::string feed = nlohmann::json{{"items", nlohmann::json::array({item})}}.dump();
    server.reply("GET", "/ostra/feed.json", ScriptedReply::json(200, feed));
    ScriptedReply signature;
    signature.body = key.signBase64(feed);
    server.reply("GET", "/ostra/feed.json.sig", signature);
    ScriptedReply zip;
    zip.body = archive;
    zip.headers = {{"Content-Type", "application/zip"}};
    server.reply("GET", "/Ambrel-0.2.0.zip", zip);
    ScopedEnv authority("AMBREL_TEST_CA_FILE", quenby::testing::testCertificateFiles().authority.string());

    const fs::path program = copy / "bin/ambrel";
    const fs::path log = session.dir() / "ambrel.log";
    Subprocess app(session.command({"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", program.string(), log.string()}));
    const auto progress = [&] {
        std::string asked;
        for (const auto& request : server.requests()) asked += " " + request.method + " " + request.target;
        return "requests:" + asked + "\nambrel's log:\n" + readAll(log);
    };
    const auto fetches = [&](const std::string& target) {
        int count = 0;
        for (const auto& request : server.requests()) count += request.target == target ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(eventually([&] { return fetches("/Ambrel-0.2.0.zip") > 0; }, 90))
        << "the update was not downloaded\n" << progress();

    // A second launch shows the waiting update in focus; once prepared, it is ready.
    ASSERT_TRUE(eventually(
        [&] {
            if (atspi("exists", "更新 0.2.0 已准备好")) return true;
            Subprocess second({"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", program.string(), log.string()});
            eventually([&] { return !second.running(); }, 20);
            return atspi("exists", "更新 0.2.0 已准备好");
        },
        120))
        << "no prompt of the prepared update\n" << progress();
    const int feedChecks = fetches("/ostra/feed.json");
    ASSERT_TRUE(eventually([] { return atspi("press", "重启并安装"); }, 20)) << progress();

    int status = 0;
    ASSERT_TRUE(eventually([&] { return ::waitpid(app.pid(), &status, WNOHANG) == app.pid(); }, 90))
        << "the old process did not exit\n" << progress();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "old process ended with " << status;

    pid_t relaunched = 0;
    ASSERT_TRUE(eventually([&] { return (relaunched = processOf(program, app.pid())) > 0; }, 30))
        << "the program was not started again\n" << progress();
    EXPECT_EQ(nlohmann::json::parse(readFile(infoFile)).value("build", ""), "2");
    // The swap leaves no folder beside the copy.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(copy.parent_path())) beside.push_back(entry.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{"Ambrel"});
    // The installed archive left the cache with the old process.
    std::vector<std::string> staged;
    for (const auto& entry : fs::directory_iterator(session.dir() / "cache/com.quenby.app/PreparedUpdates/ostra"))
        if (entry.path().extension() == ".zip") staged.push_back(entry.path().filename());
    EXPECT_EQ(staged, std::vector<std::string>{});
    // The new build checks the feed at its start and finds nothing newer to prepare.
    EXPECT_TRUE(eventually([&] { return fetches("/ostra/feed.json") > feedChecks; }, 60)) << progress();
    EXPECT_EQ(fetches("/Ambrel-0.2.0.zip"), 1);
    EXPECT_EQ(::kill(relaunched, 0), 0) << "the relaunched program ended\n" << progress();

    // Not our child: ended by hand and waited for by polling.
    ASSERT_EQ(::kill(relaunched, SIGTERM), 0);
    EXPECT_TRUE(eventually([&] { return ::kill(relaunched, 0) != 0; }, 30)) << "the relaunched program kept running";
}
