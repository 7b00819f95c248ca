// Where the running copy lives, whether it must be installed, its copy into
// ~/.local/opt/Ambrel with the desktop entry, and the model's install-and-
// relaunch over a fake copy in scratch folders (no real home folder touched).

#include "AppModelTestSupport.h"

#include <fstream>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "QuenbyApp/shell/AmbrelRuntimeEnvironment.h"
#include "QuenbyApp/update/UpdateFakes.h"
#include "support/Subprocess.h"
#include "support/WritesTakingNothing.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultText = "当前副本还没有安装，完成安装后系统权限才能稳定生效。";
constexpr const char* kRemovableText = "当前运行的是安装盘里的副本。安装后才能稳定使用系统权限。";
constexpr const char* kInvalidSourceText = "当前副本不是完整的Ambrel应用。";
constexpr const char* kNotWritableText = "没有找到可写入的“应用程序”目录。";
constexpr const char* kCopyInvalidText = "安装后的应用完整性校验未通过。";

void writeText(const fs::path& path, const std::string& text, mode_t mode = 0644) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Names in the applications folder other than the installed copy.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename() != "Ambrel") names.push_back(entry.path().filename().string());
    return names;
}

// A copy laid out as the install rule lays it out; its program answers with `identifier`.
struct FakeBundle {
    fs::path folder;
    explicit FakeBundle(fs::path where, const std::string& identifier = kQuenbyApplicationIdentifier)
        : folder(std::move(where)) {
        writeText(folder / "bin/ambrel",
                  "#!/bin/sh\n[ \"$1\" = --print-bundle-id ] && echo " + identifier + "\n# new copy\n", 0755);
        writeText(folder / "share/applications/com.quenby.app.desktop", "[Desktop Entry]\nName=Ambrel\n");
        writeText(folder / AmbrelRuntimeEnvironment::iconMember(), "<svg/>");
        writeText(folder / "share/ambrel/installation.json", R"({"AmbrelCloudBaseURL":""})");
        writeText(folder / "share/unrelated.txt", "not part of the copy");
    }
    fs::path program() const { return folder / "bin/ambrel"; }
};

struct InstallFixture : ::testing::Test {
    quenby::testing::TempDir dir;
    // Spaces and a quote in the home folder reach the desktop entry's Exec.
    fs::path home = dir / "home of \"q\"";
    fs::path opt = home / ".local/opt";
    fs::path installed = opt / "Ambrel";
    fs::path entryFile = home / ".local/share/applications/com.quenby.app.desktop";

    AmbrelRuntimeEnvironment environment(const fs::path& program) const {
        return AmbrelRuntimeEnvironment({program, home, home / ".local/share"});
    }
};

}  // namespace

TEST_F(InstallFixture, WhetherACopyMustBeInstalledDependsOnWhereItRuns) {
    writeText(dir / "build/CMakeCache.txt", "");
    writeText(installed / "bin/ambrel", "", 0755);
    fs::create_directory_symlink(installed, dir / "link");
    struct Case {
        fs::path program;
        std::optional<std::string> message;
        bool bundle;
        bool buildTree = false;  // the build tree's own program
    };
    const Case cases[] = {
        {dir / "build/QuenbyApp/ambrel", std::nullopt, false, true},  // the build tree's own output
        {dir / "build/ambrel", std::nullopt, false, true},
        {dir / "build/1/2/3/ambrel", std::nullopt, false, true},
        {dir / "build/1/2/3/4/ambrel", std::nullopt, false},          // too far below the cache file
        {dir / "build/stage/bin/ambrel", std::nullopt, true},     // installed below a build tree
        {installed / "bin/ambrel", std::nullopt, true},           // the installed copy
        {dir / "link/bin/ambrel", std::nullopt, true},            // reached through a link to it
        {dir / "Downloads/Ambrel-0.1/bin/ambrel", kDefaultText, true},
        {dir / "Downloads/ambrel", std::nullopt, false},          // a loose program is no copy
        {"/usr/bin/ambrel", std::nullopt, true},                  // system prefixes count as installed
        {"/usr/local/bin/ambrel", std::nullopt, true},
        {"/opt/ambrel/bin/ambrel", std::nullopt, true},
        {"/media/usb/Ambrel/bin/ambrel", kRemovableText, true},
        {"/run/media/me/usb/Ambrel/bin/ambrel", kRemovableText, true},
        {"/srv/media/Ambrel/bin/ambrel", kDefaultText, true},     // "media" elsewhere in the path
        // The build tree counts up to four folders above the copy, no farther.
        {dir / "build/Ambrel/bin/ambrel", std::nullopt, true},
        {dir / "build/1/2/3/Ambrel/bin/ambrel", std::nullopt, true},
        {dir / "build/1/2/3/4/Ambrel/bin/ambrel", kDefaultText, true},
    };
    for (const auto& c : cases) {
        const auto env = environment(c.program);
        EXPECT_EQ(env.installationMessage(), c.message) << c.program;
        EXPECT_EQ(env.requiresInstallation(), c.message.has_value()) << c.program;
        EXPECT_EQ(env.bundleURL().has_value(), c.bundle) << c.program;
        EXPECT_EQ(env.runsFromBuildTree(), c.buildTree) << c.program;
    }
    EXPECT_EQ(environment(dir / "Downloads/Ambrel-0.1/bin/ambrel").bundleURL(), dir / "Downloads/Ambrel-0.1");
}

TEST_F(InstallFixture, InstallsACopyWithItsDesktopEntry) {
    const FakeBundle bundle(dir / "Down loads/Ambrel-0.1");
    const auto env = environment(bundle.program());
    ASSERT_TRUE(env.requiresInstallation());

    EXPECT_EQ(env.installCurrentApplication(), installed / "bin/ambrel");
    EXPECT_EQ(readFile(installed / "bin/ambrel"), readFile(bundle.program()));
    EXPECT_EQ(modeOf(installed / "bin/ambrel"), 0755u);
    EXPECT_EQ(modeOf(installed), 0755u);
    EXPECT_EQ(readFile(installed / AmbrelRuntimeEnvironment::iconMember()), "<svg/>");
    EXPECT_TRUE(fs::exists(installed / "share/applications/com.quenby.app.desktop"));
    EXPECT_EQ(readFile(installed / "share/ambrel/installation.json"), R"({"AmbrelCloudBaseURL":""})");
    EXPECT_FALSE(fs::exists(installed / "share/unrelated.txt")) << "only the copy's own files are copied";
    EXPECT_TRUE(leftovers(opt).empty());

    EXPECT_EQ(readFile(entryFile), AmbrelRuntimeEnvironment::desktopEntry(
                                       installed / "bin/ambrel", (installed / AmbrelRuntimeEnvironment::iconMember()).string()));
    EXPECT_EQ(modeOf(entryFile), 0644u);
    // The installed copy no longer asks to be installed.
    EXPECT_FALSE(environment(installed / "bin/ambrel").requiresInstallation());
}

// A device that takes nothing (each write returns 0) fails the copy, as a
// full disk does, instead of keeping the installation busy for ever.
TEST_F(InstallFixture, ACopyOntoADeviceThatTakesNothingFails) {
    const FakeBundle bundle(dir / "Down loads/Ambrel-0.1");
    const int status = quenby::testing::statusWhileWritesTakeNothing([&] {
        try {
            environment(bundle.program()).installCurrentApplication();
        } catch (const std::exception&) {
            return 0;
        }
        return 1;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "the copy never ended";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a copy that wrote nothing was taken for a success";
    EXPECT_FALSE(fs::exists(installed / "bin/ambrel"));
}

TEST_F(InstallFixture, ReplacesAnInstalledCopyWhole) {
    writeText(installed / "bin/ambrel", "old", 0755);
    writeText(installed / "stale", "from the old copy");
    writeText(entryFile, "old entry");
    const FakeBundle bundle(dir / "new");
    environment(bundle.program()).installCurrentApplication();
    EXPECT_EQ(readFile(installed / "bin/ambrel"), readFile(bundle.program()));
    EXPECT_FALSE(fs::exists(installed / "stale"));
    EXPECT_NE(readFile(entryFile), "old entry");
    EXPECT_TRUE(leftovers(opt).empty()) << "the old copy is removed";
}

TEST_F(InstallFixture, AFailedVerificationKeepsTheInstalledCopy) {
    writeText(installed / "bin/ambrel", "old", 0755);
    const FakeBundle impostor(dir / "other", "org.example.other");
    try {
        environment(impostor.program()).installCurrentApplication();
        FAIL() << "installed a program of another identity";
    } catch (const AmbrelInstallationError& e) {
        EXPECT_EQ(e, AmbrelInstallationError(AmbrelInstallationError::Kind::copiedApplicationInvalid));
        EXPECT_STREQ(e.what(), kCopyInvalidText);
    }
    EXPECT_EQ(readFile(installed / "bin/ambrel"), "old");
    EXPECT_TRUE(leftovers(opt).empty()) << "no temporary copy is left behind";
    EXPECT_FALSE(fs::exists(entryFile));
}

TEST_F(InstallFixture, CopiesThatCannotBeInstalledAreRefusedWithTheirReason) {
    const FakeBundle bundle(dir / "copy");
    using Kind = AmbrelInstallationError::Kind;
    // The case's own text, or none where the file system's error passes on.
    struct Case {
        std::string name;
        std::function<void()> arrange;
        fs::path program;
        std::optional<Kind> kind;
        const char* text;
    };
    std::vector<Case> cases = {
        {"the applications folder is a file",
         [&] { writeText(opt, "in the way"); }, bundle.program(), std::nullopt, nullptr},
        {"its parent is a file",
         [&] { writeText(home / ".local", "in the way"); }, bundle.program(), std::nullopt, nullptr},
        {"the program is not executable",
         [&] { writeText(dir / "plain/bin/ambrel", "", 0644); }, dir / "plain/bin/ambrel", Kind::invalidSource,
         kInvalidSourceText},
        {"the program is missing", [] {}, dir / "gone/bin/ambrel", Kind::invalidSource, kInvalidSourceText},
        {"a loose program", [] {}, dir / "ambrel", Kind::invalidSource, kInvalidSourceText},
    };
    // The permission bits hold for anyone but root.
    if (::geteuid() != 0)
        cases.push_back({"the applications folder is read-only",
                         [&] {
                             fs::create_directories(opt);
                             ::chmod(opt.c_str(), 0555);
                         },
                         bundle.program(), Kind::noWritableApplicationsDirectory, kNotWritableText});
    for (const auto& c : cases) {
        std::error_code ignored;
        fs::permissions(opt, fs::perms::owner_all, ignored);
        fs::remove_all(home, ignored);
        c.arrange();
        try {
            environment(c.program).installCurrentApplication();
            ADD_FAILURE() << c.name << ": installed";
        } catch (const AmbrelInstallationError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
            EXPECT_STREQ(e.what(), c.text) << c.name;
        } catch (const std::system_error& e) {
            EXPECT_FALSE(c.kind) << c.name << ": " << e.what();
            // Its own description: no wrapper text, no path.
            EXPECT_EQ(e.what(), e.code().message()) << c.name;
        }
        EXPECT_FALSE(fs::exists(installed)) << c.name;
        EXPECT_FALSE(fs::exists(entryFile)) << c.name;
    }
    std::error_code ignored;
    fs::permissions(opt, fs::perms::owner_all, ignored);
}

namespace {

// Every file and folder below `root` with its inode and modification time.
std::map<fs::path, std::pair<ino_t, int64_t>> snapshot(const fs::path& root) {
    std::map<fs::path, std::pair<ino_t, int64_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) == 0)
            files[entry.path()] = {info.st_ino, int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
    }
    return files;
}

}  // namespace

TEST_F(InstallFixture, TheInstalledCopyIsAnsweredAtOnceAndNothingIsTouched) {
    const FakeBundle bundle(installed);
    writeText(entryFile, "the entry as it was");
    fs::create_directory_symlink(installed, dir / "link");
    const auto before = snapshot(home);
    for (const fs::path& program : {installed / "bin/ambrel", dir / "link/bin/ambrel"}) {
        EXPECT_EQ(environment(program).installCurrentApplication(), installed / "bin/ambrel") << program;
        EXPECT_EQ(snapshot(home), before) << program;
    }
    EXPECT_EQ(readFile(entryFile), "the entry as it was");
}

TEST(AmbrelDesktopEntry, ExecQuotesAndEscapesThePathSoTheDesktopStartsIt) {
    const fs::path program = "/tmp/a b/\"q\"/$HOME/`x`/100%/back\\slash/ambrel";
    const std::string entry = AmbrelRuntimeEnvironment::desktopEntry(program, "/icons/a\\b.svg");
    EXPECT_EQ(entry,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.5\n"
              "Name=Ambrel\n"
              "Exec=\"/tmp/a b/\\\\\"q\\\\\"/\\\\$HOME/\\\\`x\\\\`/100%%/back\\\\\\\\slash/ambrel\"\n"
              "Icon=/icons/a\\\\b.svg\n"
              "Terminal=false\n"
              "Categories=Office;Utility;\n");

    // GLib's own reading (the key file's escapes, the field codes, then its
    // shell quoting) gives back the path as one argument.
    quenby::testing::TempDir dir;
    writeFileAtomically(dir / "com.quenby.app.desktop", entry, 0644);
    const std::string script =
        "import sys, gi\n"
        "gi.require_version('GLib', '2.0')\n"
        "from gi.repository import GLib\n"
        "k = GLib.KeyFile()\n"
        "k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
        "ok, argv = GLib.shell_parse_argv(k.get_string('Desktop Entry', 'Exec').replace('%%', '%'))\n"
        "sys.stdout.write('\\n'.join(argv + [k.get_string('Desktop Entry', 'Icon')]))\n";
    std::string out;
    ASSERT_EQ(quenby::testing::runProgram({"/usr/bin/python3", "-c", script, (dir / "com.quenby.app.desktop").string()},
                                          &out),
              0);
    EXPECT_EQ(out, program.string() + "\n/icons/a\\b.svg");
}

// ---- The model ----

namespace {

struct InstallAndRelaunchFixture : AppModelFixture {
    fs::path home = dir / "home";
    std::optional<AmbrelRuntimeEnvironment> environment;
    std::vector<fs::path> relaunched;
    std::vector<int> quits;
    int failuresShown = 0;

    void start(const fs::path& program) {
        environment.emplace(AmbrelRuntimeEnvironment::Locations{program, home, home / ".local/share"});
        runtimeEnvironment = &*environment;
        if (!scheduleRelaunch)
            scheduleRelaunch = [this](const fs::path& installed) { relaunched.push_back(installed); };
        build();
        run();
        model->setTerminationRequester([this](int attempts) { quits.push_back(attempts); });
        model->setInstallationFailurePresenter([this] { ++failuresShown; });
    }
};

}  // namespace

TEST_F(InstallAndRelaunchFixture, InstallsThenRelaunchesTheInstalledProgramAndQuits) {
    const FakeBundle bundle(dir / "Downloads/Ambrel");
    start(bundle.program());
    EXPECT_EQ(model->installationIssue(), kDefaultText);
    // No permission prompt for an uninstalled copy.
    model->requestAccessibilityPermission();
    EXPECT_EQ(model->errorMessage(), kDefaultText);
    EXPECT_FALSE(model->hasRequestedAccessibilityPermission());

    model->installAndRelaunch();
    EXPECT_TRUE(model->isRelaunching());
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_FALSE(fs::exists(home / ".local/opt/Ambrel")) << "the copy runs as a job";
    model->installAndRelaunch();  // under way: ignored
    run();
    EXPECT_EQ(relaunched, std::vector<fs::path>{home / ".local/opt/Ambrel/bin/ambrel"});
    EXPECT_EQ(quits, std::vector<int>{30});
    EXPECT_EQ(failuresShown, 0);
    EXPECT_TRUE(model->isRelaunching());
}

TEST_F(InstallAndRelaunchFixture, AFailedInstallationIsShownRecordedAndTheCopyKeepsRunning) {
    const FakeBundle impostor(dir / "Downloads/Ambrel", "org.example.other");
    start(impostor.program());
    model->installAndRelaunch();
    run();
    EXPECT_EQ(failuresShown, 1);
    EXPECT_TRUE(relaunched.empty());
    EXPECT_TRUE(quits.empty());
    EXPECT_FALSE(model->isRelaunching());
    const std::string log = readFile(dir / "diagnostics" / "runtime-issues.jsonl");
    EXPECT_NE(log.find("\"category\":\"installation\""), std::string::npos) << log;
    EXPECT_NE(log.find("自动安装Ambrel失败"), std::string::npos) << log;
    EXPECT_NE(log.find(kCopyInvalidText), std::string::npos) << log;
    // Tried again once the first attempt ended.
    model->installAndRelaunch();
    run();
    EXPECT_EQ(failuresShown, 2);
}

TEST_F(InstallAndRelaunchFixture, ARelauncherThatCannotStartFailsTheInstallation) {
    const FakeBundle bundle(dir / "Downloads/Ambrel");
    scheduleRelaunch = [](const fs::path&) { throw std::system_error(ENOENT, std::generic_category(), "sh"); };
    start(bundle.program());
    model->installAndRelaunch();
    run();
    EXPECT_EQ(failuresShown, 1);
    EXPECT_TRUE(quits.empty());
    EXPECT_FALSE(model->isRelaunching());
}

TEST_F(InstallAndRelaunchFixture, AnInstalledCopyHasNothingToInstall) {
    const FakeBundle bundle(home / ".local/opt/Ambrel");
    start(bundle.program());
    EXPECT_EQ(model->installationIssue(), std::nullopt);
    model->installAndRelaunch();
    run();
    EXPECT_TRUE(relaunched.empty());
    EXPECT_FALSE(model->isRelaunching());
}

// A copy that asks to be installed at launch looks for no update while it
// asks: its updater starts once the alert is answered and the copy runs on
// where it is (the quit refused, or the installation failed), never while it
// installs itself or prepares to quit. An installed copy starts at once.
TEST_F(InstallAndRelaunchFixture, TheUpdaterWaitsForTheInstallationAlert) {
    enum class Answer { none, runOn, quit, install };
    struct Case {
        const char* name;
        fs::path copy;
        std::string identifier;
        Answer answer;
        int starts;  // of the update framework, once everything has run
    };
    const Case cases[] = {
        {"installed", home / ".local/opt/Ambrel", kQuenbyApplicationIdentifier, Answer::none, 1},
        {"asks and is left open", dir / "Downloads/Ambrel", kQuenbyApplicationIdentifier, Answer::none, 0},
        {"answered and runs on", dir / "Downloads/Ambrel", kQuenbyApplicationIdentifier, Answer::runOn, 1},
        {"answered with quit", dir / "Downloads/Ambrel", kQuenbyApplicationIdentifier, Answer::quit, 0},
        {"installing fails", dir / "Downloads/Other", "org.example.other", Answer::install, 1},
        {"installs and relaunches", dir / "Downloads/Ambrel", kQuenbyApplicationIdentifier, Answer::install, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeBundle bundle(c.copy, c.identifier);
        quenby::testing::ScriptedUpdater updates;
        makeUpdater = [&](std::function<void(const fs::path&)>) { return updates.make(main, dir / "cache"); };
        const auto& log = updates.log;
        start(bundle.program());
        ASSERT_NE(model->updater(), nullptr);
        if (c.answer != Answer::none) EXPECT_EQ(log->starts, 0) << "checked while the alert was open";
        // The delegate acts on the answer, then says that the alert closed.
        if (c.answer == Answer::quit) model->prepareForTermination([](bool) {});
        if (c.answer == Answer::install) model->installAndRelaunch();
        if (c.answer != Answer::none) model->installationAlertClosed();
        run();
        EXPECT_EQ(log->starts, c.starts);
        EXPECT_EQ(log->backgroundChecks, c.starts);
        if (c.answer != Answer::none) {
            model->installationAlertClosed();  // a second report starts nothing twice
            run();
            EXPECT_EQ(log->starts, c.starts);
        }
        model.reset();
    }
    EXPECT_EQ(relaunched, std::vector<fs::path>{home / ".local/opt/Ambrel/bin/ambrel"});
}
