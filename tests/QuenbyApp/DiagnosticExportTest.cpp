// The diagnostic package from the model's export through the scripted save
// dialog to the zip archive, read back with libzip.

#include <sys/stat.h>
#include <zip.h>

#include <chrono>
#include <clocale>
#include <deque>
#include <locale>
#include <set>

#include "AppModelTestSupport.h"
#include "HeldJobs.h"
#include "QuenbyApp/shell/ApplicationRelauncher.h"
#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/LocalTimeZone.h"

namespace quenby::app::model_testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kReadMe =
    "Ambrel诊断包\n\n这是由用户主动生成的本地诊断文件，用于定位采集、记忆、Agent 与运行稳定性问题。\n\n其中包含：\n"
    "- 最近 24 小时的Ambrel运行日志与崩溃报告\n- Ambrel在本地保留的结构化异常记录\n"
    "- 原始采集事件（可能包含应用、窗口、网址、可访问性内容与输入节奏）\n- 完整记忆正文、建议和事项状态\n"
    "- Ambrel配置与 Agent 连接状态\n\n其中不包含：\n- Ambrel管理的 CLI 安装目录\n"
    "- Codex、Claude Code、Pellen CLI 等外部 Agent 的 Token、Cookie 或登录目录\n\n"
    "请仅将这个文件发送给你信任的接收方。问题排查结束后可直接删除。";
constexpr const char* kSaved = "诊断包已保存，文件管理器已为你定位文件。";
constexpr const char* kPackageFailed = "诊断包生成失败：";

struct ZipEntry {
    mode_t mode = 0;
    std::string bytes;
};

// Every entry by name. Names are read strictly: a name not flagged as UTF-8
// would come back converted from the old DOS code page.
std::map<std::string, ZipEntry> readZip(const fs::path& file) {
    std::map<std::string, ZipEntry> entries;
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (!archive) {
        ADD_FAILURE() << "libzip cannot open the package: error " << error;
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        ZipEntry entry;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX)
            entry.mode = static_cast<mode_t>(attributes >> 16);
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_stat_index(archive, index, 0, &stat);
        if (zip_file_t* f = zip_fopen_index(archive, index, 0)) {
            entry.bytes.resize(stat.size);
            EXPECT_EQ(zip_fread(f, entry.bytes.data(), stat.size), static_cast<zip_int64_t>(stat.size));
            zip_fclose(f);
        }
        entries.emplace(zip_get_name(archive, index, ZIP_FL_ENC_STRICT), std::move(entry));
    }
    zip_discard(archive);
    return entries;
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

struct DiagnosticExportTest : AppModelFixture {
    quenby::testing::TempDir outside;  // the user's cache, settings and chosen folder
    std::deque<std::optional<fs::path>> answers;
    std::vector<std::string> proposedNames;
    std::function<void()> whileChoosing;
    std::vector<fs::path> revealed;
    bool reveals = true;
    std::vector<std::chrono::milliseconds> pauses;
    int changes = 0;

    DiagnosticExportTest() {
        chooseDiagnosticDestination = [this](const std::string& name) -> std::optional<fs::path> {
            proposedNames.push_back(name);
            if (whileChoosing) whileChoosing();
            if (answers.empty()) return std::nullopt;
            auto answer = answers.front();
            answers.pop_front();
            return answer;
        };
        revealFile = [this](const fs::path& file) {
            revealed.push_back(file);
            return reveals;
        };
        diagnosticExport.workRoot = outside / "cache";
        diagnosticExport.preferencesFile = outside / "config" / "preferences.json";
        diagnosticExport.pause = [this](std::chrono::milliseconds pause, std::stop_token) { pauses.push_back(pause); };
        diagnosticExport.probeTimeout = 2s;
    }

    fs::path destination() const { return outside / "Ambrel诊断-test.zip"; }

    void buildModel() {
        build();
        run();
        model->addChangeObserver([this] { ++changes; });
    }

    // The user picks `to` in the dialog; the export runs to its end.
    void exportTo(const fs::path& to) {
        answers.push_back(to);
        model->exportDiagnostics();
        run();
    }

    std::vector<fs::path> workFolders() const {
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::directory_iterator it(outside / "cache", error), end; !error && it != end; it.increment(error))
            found.push_back(it->path());
        return found;
    }

    // Items of the data root in a form every copier keeps.
    void writeDataRoot() {
        HistoryEvent event(Uuid::random(), clock.now(), HistoryEventKind::applicationActivated,
                           ApplicationContext{"Files", 42, "org.example.files", false}, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        fs::create_directories(dir / "event-stream" / "segments" / segmentName());
        writeFileAtomically(dir / "event-stream" / "segments" / segmentName() / "events.jsonl",
                            encodeJSON(event) + "\n");
        fs::create_directories(dir / "memories");
        writeFileAtomically(dir / "memories" / "m.md", "# 记忆\n");
        writeFileAtomically(dir / "observation-settings.json", encodeJSON(ObservationSettings::safeDefault()));
        fs::create_directories(outside / "config");
        writeFileAtomically(outside / "config" / "preferences.json", R"({"ambrel.ambrelVisible":true})");
        // Not copied: neither included nor excluded by name.
        fs::create_directories(dir / "cloud");
        // Not there yet on a fresh install.
        fs::remove_all(dir / "ambrel");
        fs::remove_all(dir / "diagnostics");
    }

    // The segment the recorded events of writeDataRoot() live in.
    std::string segmentName() const { return SegmentStore::segmentName(*parseISO8601("2024-05-01T01:00:00Z")); }

    fs::path versionProgram() {
        const fs::path program = outside / "bin" / "codex";
        fs::create_directories(program.parent_path());
        writeFileAtomically(program, "#!/bin/sh\necho 'codex 0.9'\n", 0755);
        ::chmod(program.c_str(), 0755);
        return program;
    }
};

TEST_F(DiagnosticExportTest, ThePackageHoldsTheTreeAndItsExactTexts) {
    clock.set(*parseISO8601("2024-05-01T01:05:00Z"));
    withCloud = true;
    cloud.snap.mode = ModelExecutionMode::cloud;
    const fs::path codex = versionProgram();
    LocalAgentConfiguration first = agent("codex", *parseISO8601("2024-04-30T00:00:00Z"));
    first.kind = LocalAgentKind::codexCLI;
    first.displayName = "Codex";
    first.executablePath = codex.string();
    LocalAgentConfiguration second = agent("claude");
    second.kind = LocalAgentKind::claudeCode;
    second.displayName = "Claude Code";
    second.executablePath = "";
    // The model keeps them in the order the agent settings hold them.
    toolkit.agents = {second, first};
    const Timestamp checked = *parseISO8601("2024-05-01T01:00:00Z");
    toolkit.inspected["codex"] = {AgentConnectionState::ready, "已登录", checked, "me@example.com", {}};
    toolkit.inspected["claude"] = {AgentConnectionState::notInstalled, "未安装", checked, {}, {}};
    AgentBindingSettings settings;
    settings.agents = {second, first};
    settings.selectedAgentID = "codex";
    saveAgents(settings);
    buildModel();
    writeDataRoot();
    writeFileAtomically(destination(), "an older package");

    exportTo(destination());

    ASSERT_EQ(proposedNames.size(), 1u);
    EXPECT_FALSE(model->isExportingDiagnostics());
    EXPECT_EQ(model->diagnosticExportMessage(), kSaved);
    EXPECT_EQ(revealed, std::vector<fs::path>{destination()});
    EXPECT_EQ(modeOf(destination()), 0600u);
    EXPECT_TRUE(workFolders().empty());
    // Nothing but the package beside it: no temporary file left.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 4);  // zip, bin, cache, config

    const auto entries = readZip(destination());
    std::set<std::string> names;
    for (const auto& [name, entry] : entries) {
        names.insert(name);
        EXPECT_EQ(entry.mode, name.ends_with("/") ? (S_IFDIR | 0700u) : (S_IFREG | 0600u)) << name;
    }
    const std::string p = "Ambrel诊断/";
    EXPECT_EQ(names, (std::set<std::string>{
                         p, p + "diagnostics.json", p + "请先阅读.txt", p + "文件清单.txt", p + "本地数据/",
                         p + "本地数据/agent-bindings.json", p + "本地数据/event-stream/",
                         p + "本地数据/event-stream/segments/", p + "本地数据/event-stream/segments/" + segmentName() + "/",
                         p + "本地数据/event-stream/segments/" + segmentName() + "/events.jsonl",
                         p + "本地数据/memories/", p + "本地数据/memories/m.md",
                         p + "本地数据/observation-settings.json", p + "日志/", p + "日志/统一日志-最近24小时.jsonl",
                         p + "日志/应用偏好.json", p + "日志/Agent 版本.txt"}));
    EXPECT_EQ(entries.at(p + "请先阅读.txt").bytes, kReadMe);
    EXPECT_EQ(entries.at(p + "文件清单.txt").bytes,
              "已包含：agent-bindings.json, event-stream, memories, observation-settings.json\n"
              "明确排除：managed-tools, agent-workspace, auth-flows, install-flows\n"
              "本地数据来源：" +
                  dir.path().string());
    EXPECT_EQ(entries.at(p + "日志/Agent 版本.txt").bytes,
              "Claude Code [claude_code]: 未检测到可执行文件\n\nCodex [codex_cli]\n路径：" + codex.string() +
                  "\n版本：codex 0.9\n");
    // Cloud mode: no agent is selected; no memories: no latest memory date.
    EXPECT_EQ(entries.at(p + "diagnostics.json").bytes,
              R"({
  "accessibilityGranted" : true,
  "agents" : [
    {
      "checkedAt" : "2024-05-01T01:00:00Z",
      "connectionDetail" : "未安装",
      "connectionState" : "notInstalled",
      "executablePath" : "",
      "id" : "claude",
      "kind" : "claude_code",
      "name" : "Claude Code",
      "selected" : false
    },
    {
      "accountLabel" : "me@example.com",
      "checkedAt" : "2024-05-01T01:00:00Z",
      "connectionDetail" : "已登录",
      "connectionState" : "ready",
      "executablePath" : ")" + codex.string() + R"(",
      "id" : "codex",
      "kind" : "codex_cli",
      "lastVerifiedAt" : "2024-04-30T00:00:00Z",
      "name" : "Codex",
      "selected" : false
    }
  ],
  "appPath" : ")" + ApplicationRelauncher::currentProgram().string() + R"(",
  "appVersion" : ")" + model->appVersion() + R"(",
  "architecture" : ")" + machineArchitecture() + R"(",
  "automaticMemoriesEnabled" : true,
  "buildNumber" : ")" + model->appBuildNumber() + R"(",
  "bundleIdentifier" : "com.quenby.app",
  "captureState" : "running",
  "generatedAt" : "2024-05-01T01:05:00Z",
  "macOSVersion" : ")" + operatingSystemVersionText() + R"(",
  "observedContentAuthorized" : false,
  "storage" : {
    "memoryPreviewCount" : 0,
    "recommendationCount" : 0
  }
})");
}

TEST_F(DiagnosticExportTest, OnlyTheSelectedAgentInLocalModeIsMarkedAndTheLatestMemoryIsDated) {
    toolkit.agents = {agent("a"), agent("b")};
    AgentBindingSettings settings;
    settings.agents = toolkit.agents;
    settings.selectedAgentID = "b";
    saveAgents(settings);
    MemoryPreview older, newer;
    older.windowEndedAt = *parseISO8601("2024-04-01T10:00:00Z");
    newer.windowEndedAt = *parseISO8601("2024-04-02T10:00:00Z");
    memory.stored = {older, newer, older};
    buildModel();

    exportTo(destination());

    const auto entries = readZip(destination());
    const auto snapshot = decodeJSON<AmbrelDiagnosticSnapshot>(entries.at("Ambrel诊断/diagnostics.json").bytes);
    ASSERT_EQ(snapshot.agents.size(), 2u);
    EXPECT_FALSE(snapshot.agents[0].selected);
    EXPECT_TRUE(snapshot.agents[1].selected);
    EXPECT_EQ(snapshot.storage.memoryPreviewCount, 3);
    EXPECT_EQ(snapshot.storage.latestMemoryAt, StoredDate(newer.windowEndedAt));
    EXPECT_EQ(snapshot.macOSVersion, operatingSystemVersionText());
}

TEST_F(DiagnosticExportTest, CancellingOrCallingAgainChangesNothing) {
    buildModel();
    // Cancelled: no flag, no message, no work folder.
    model->exportDiagnostics();
    run();
    EXPECT_EQ(proposedNames.size(), 1u);
    EXPECT_FALSE(model->isExportingDiagnostics());
    EXPECT_EQ(model->diagnosticExportMessage(), std::nullopt);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(fs::exists(outside / "cache"));

    // A call from inside the open dialog opens no second one.
    whileChoosing = [this] { model->exportDiagnostics(); };
    answers.push_back(destination());
    model->exportDiagnostics();
    whileChoosing = nullptr;
    EXPECT_EQ(proposedNames.size(), 2u);
    EXPECT_TRUE(model->isExportingDiagnostics());
    EXPECT_EQ(model->diagnosticExportMessage(), "正在收集并压缩本地诊断数据…");
    // While it runs, another call shows no dialog.
    model->exportDiagnostics();
    EXPECT_EQ(proposedNames.size(), 2u);
    run();
    EXPECT_EQ(model->diagnosticExportMessage(), kSaved);
    EXPECT_FALSE(model->isExportingDiagnostics());
}

TEST_F(DiagnosticExportTest, NoDialogNoExport) {
    chooseDiagnosticDestination = nullptr;
    buildModel();
    model->exportDiagnostics();
    run();
    EXPECT_FALSE(model->isExportingDiagnostics());
    EXPECT_EQ(model->diagnosticExportMessage(), std::nullopt);
}

TEST_F(DiagnosticExportTest, ACopyIsTriedOnceMoreAfterAPause) {
    struct Case {
        const char* name;
        int failures;  // of the copy of "memories"
        bool exported;
    };
    for (const Case c : {Case{"fails once", 1, true}, Case{"fails twice", 2, false}}) {
        SCOPED_TRACE(c.name);
        quenby::testing::TempDir data, user;
        fs::create_directories(data / "memories");
        writeFileAtomically(data / "memories" / "m.md", "memory");
        writeFileAtomically(data / "agent-bindings.json", "{}");
        writeFileAtomically(user / "package.zip", "kept");
        int attempts = 0;
        std::vector<std::chrono::milliseconds> waited;
        AmbrelDiagnosticExporter::Options options;
        options.workRoot = user / "cache";
        options.preferencesFile = user / "none.json";
        options.pause = [&waited](std::chrono::milliseconds pause, std::stop_token) { waited.push_back(pause); };
        options.copyItem = [&](const fs::path& source, const fs::path& destination) {
            if (source.filename() == "memories" && attempts++ < c.failures) {
                // A partial copy, then the failure: the retry starts clean.
                fs::create_directories(destination);
                writeFileAtomically(destination / "partial", "x");
                throw std::runtime_error("copy failed " + std::to_string(attempts));
            }
            fs::copy(source, destination, fs::copy_options::recursive);
        };
        AmbrelDiagnosticSnapshot snapshot;
        if (c.exported) {
            AmbrelDiagnosticExporter::exportPackage(user / "package.zip", snapshot, data.path(), options);
            const auto entries = readZip(user / "package.zip");
            EXPECT_TRUE(entries.contains("Ambrel诊断/本地数据/memories/m.md"));
            EXPECT_FALSE(entries.contains("Ambrel诊断/本地数据/memories/partial"));
            EXPECT_TRUE(entries.at("Ambrel诊断/文件清单.txt").bytes.starts_with("已包含：agent-bindings.json, memories\n"));
        } else {
            try {
                AmbrelDiagnosticExporter::exportPackage(user / "package.zip", snapshot, data.path(), options);
                ADD_FAILURE() << "the export succeeded";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "copy failed 2");
            }
            EXPECT_EQ(readFile(user / "package.zip"), "kept");
        }
        EXPECT_EQ(waited, std::vector<std::chrono::milliseconds>{150ms});
        EXPECT_TRUE(fs::is_empty(user / "cache"));
    }
}

TEST_F(DiagnosticExportTest, LinksAreNeverFollowed) {
    quenby::testing::TempDir data, user;
    fs::create_directories(user / "elsewhere");
    writeFileAtomically(user / "elsewhere" / "secret.md", "not for the package");
    // A linked item of the data root is left out.
    fs::create_symlink(user / "elsewhere", data / "memories");
    writeFileAtomically(data / "agent-bindings.json", "{}");
    AmbrelDiagnosticExporter::Options options;
    options.workRoot = user / "cache";
    options.preferencesFile = user / "none.json";
    // A link that reaches the package is not archived.
    options.copyItem = [&user](const fs::path& source, const fs::path& destination) {
        fs::copy_file(source, destination);
        fs::create_symlink(user / "elsewhere" / "secret.md", destination.parent_path() / "linked.md");
    };
    AmbrelDiagnosticExporter::exportPackage(user / "package.zip", {}, data.path(), options);
    std::set<std::string> names;
    for (const auto& [name, entry] : readZip(user / "package.zip")) {
        names.insert(name);
        EXPECT_EQ(entry.bytes.find("not for the package"), std::string::npos) << name;
    }
    EXPECT_FALSE(names.contains("Ambrel诊断/本地数据/linked.md"));
    EXPECT_FALSE(names.contains("Ambrel诊断/本地数据/memories/"));
    EXPECT_TRUE(names.contains("Ambrel诊断/本地数据/agent-bindings.json"));
}

TEST_F(DiagnosticExportTest, AFailureKeepsTheOldFileAndSaysWhy) {
    diagnosticExport.copyItem = [](const fs::path& source, const fs::path&) {
        throw std::runtime_error("cannot read " + source.filename().string());
    };
    buildModel();
    writeDataRoot();
    writeFileAtomically(destination(), "an older package");

    exportTo(destination());

    EXPECT_EQ(model->diagnosticExportMessage(), std::string(kPackageFailed) + "cannot read event-stream");
    EXPECT_FALSE(model->isExportingDiagnostics());
    EXPECT_EQ(readFile(destination()), "an older package");
    EXPECT_TRUE(revealed.empty());
    EXPECT_TRUE(workFolders().empty());
}

TEST_F(DiagnosticExportTest, AnUnwritableDestinationFailsWithoutLeftovers) {
    buildModel();
    exportTo(outside / "missing-folder" / "package.zip");
    ASSERT_TRUE(model->diagnosticExportMessage());
    EXPECT_TRUE(model->diagnosticExportMessage()->starts_with(kPackageFailed)) << *model->diagnosticExportMessage();
    EXPECT_FALSE(fs::exists(outside / "missing-folder"));
    EXPECT_TRUE(workFolders().empty());
}

TEST_F(DiagnosticExportTest, TheWorkFolderIsPrivateAndCrashedLeftoversGo) {
    fs::create_directories(outside / "cache" / "ambrel-diagnostics-0000-crashed" / "Ambrel诊断");
    writeFileAtomically(outside / "cache" / "ambrel-diagnostics-0000-crashed" / "Ambrel诊断" / "diagnostics.json", "{}");
    fs::create_directories(outside / "cache" / "thumbnails");
    std::vector<mode_t> seen;
    diagnosticExport.copyItem = [&seen](const fs::path& source, const fs::path& destination) {
        // destination: <work>/Ambrel诊断/本地数据/<name>
        const fs::path work = destination.parent_path().parent_path().parent_path();
        EXPECT_TRUE(work.filename().string().starts_with("ambrel-diagnostics-"));
        seen = {modeOf(work), modeOf(destination.parent_path().parent_path()), modeOf(destination.parent_path())};
        fs::copy(source, destination, fs::copy_options::recursive);
    };
    buildModel();
    writeDataRoot();
    exportTo(destination());
    EXPECT_EQ(model->diagnosticExportMessage(), kSaved);
    EXPECT_EQ(seen, (std::vector<mode_t>{0700, 0700, 0700}));
    EXPECT_EQ(workFolders(), std::vector<fs::path>{outside / "cache" / "thumbnails"});
}

TEST_F(DiagnosticExportTest, AnOutsideQuitStopsTheExportAndRemovesWhatItWrote) {
    diagnosticExport.copyItem = [this](const fs::path& source, const fs::path& destination) {
        fs::copy(source, destination, fs::copy_options::recursive);
        // The session ends while the package is being built.
        model->stopAgentJobs();
    };
    buildModel();
    writeDataRoot();
    writeFileAtomically(destination(), "an older package");
    exportTo(destination());
    EXPECT_FALSE(model->isExportingDiagnostics());
    EXPECT_EQ(model->diagnosticExportMessage(), std::string(kPackageFailed) + "诊断包导出已停止。");
    EXPECT_EQ(readFile(destination()), "an older package");
    EXPECT_TRUE(workFolders().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 3);  // zip, cache, config
    // The next export starts afresh.
    diagnosticExport.copyItem = nullptr;
    model.reset();
    buildModel();
    exportTo(destination());
    EXPECT_EQ(model->diagnosticExportMessage(), kSaved);
}

TEST_F(DiagnosticExportTest, QuittingIsRefusedWhileAnExportRuns) {
    buildModel();
    answers.push_back(destination());
    model->exportDiagnostics();
    ASSERT_TRUE(model->isExportingDiagnostics());
    std::optional<bool> answer;
    model->prepareForTermination([&answer](bool prepared) { answer = prepared; });
    EXPECT_EQ(answer, false);
    EXPECT_EQ(model->updateMessage(), "正在保存记录或处理后台任务，请完成后再次退出或重启安装。");
    EXPECT_FALSE(model->isPreparingToQuit());
    run();
    EXPECT_FALSE(model->isExportingDiagnostics());
    answer.reset();
    model->prepareForTermination([&answer](bool prepared) { answer = prepared; });
    run();
    EXPECT_EQ(answer, true);
}

TEST_F(DiagnosticExportTest, AFailedRevealOpensTheFolder) {
    reveals = false;
    buildModel();
    exportTo(destination());
    EXPECT_EQ(revealed, std::vector<fs::path>{destination()});
    EXPECT_NE(std::ranges::find(journal, "open folder " + outside.path().filename().string()), journal.end());
}

// The saved message says what was shown: the file selected by the file
// manager, or only its folder opened by the desktop (which, without a file
// manager, may be a browser), or that the folder did not open. Until the
// outcome is known it says only that the package was saved.
TEST_F(DiagnosticExportTest, TheMessageSaysOnlyWhatWasShown) {
    HeldJobs held{clock};
    jobs = &held;
    const auto settle = [&] {
        for (run(); held.count() > 0; run()) held.runAll();
    };
    const auto exportUntilSaved = [&] {
        answers.push_back(destination());
        model->exportDiagnostics();
        while (model->isExportingDiagnostics()) {
            held.runAll();
            run();
        }
    };
    buildModel();
    settle();
    const struct {
        const char* name;
        bool reveals, folderOpens;
        const char* message;
        bool folderOpened;
        std::optional<std::string> error;
    } cases[] = {
        {"the file manager selects it", true, true, kSaved, false, std::nullopt},
        {"no file manager, the folder opens", false, true, "诊断包已保存，已打开它所在的文件夹。", true, std::nullopt},
        // Told beside the export button, as it happened: no guess at the cause.
        {"nothing can show it", false, false, "诊断包已保存，但没能打开它所在的文件夹。", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reveals = c.reveals;
        folderOpens = c.folderOpens;
        journal.clear();
        exportUntilSaved();
        EXPECT_EQ(model->diagnosticExportMessage(), "诊断包已保存。") << "before anything is shown";
        settle();
        EXPECT_EQ(model->diagnosticExportMessage(), c.message);
        EXPECT_EQ(std::ranges::find(journal, "open folder " + outside.path().filename().string()) != journal.end(),
                  c.folderOpened);
        EXPECT_EQ(model->errorMessage(), c.error);
    }

    // A slow reveal of an earlier package does not speak for the newer one.
    reveals = true;
    folderOpens = true;
    exportUntilSaved();
    ASSERT_EQ(held.count(), 1u);  // its reveal
    answers.push_back(destination());
    model->exportDiagnostics();
    ASSERT_EQ(held.count(), 2u);
    held.runAt(1);  // the second package is written
    run();
    ASSERT_FALSE(model->isExportingDiagnostics());
    held.runAt(0);  // the first package is selected, late
    run();
    EXPECT_EQ(model->diagnosticExportMessage(), "诊断包已保存。");
    reveals = false;
    settle();
    EXPECT_EQ(model->diagnosticExportMessage(), "诊断包已保存，已打开它所在的文件夹。");
}

// Groups every number's digits in threes with a separator, as some locales do.
struct GroupingEverything final : std::numpunct<char> {
    char do_thousands_sep() const override { return '\''; }
    std::string do_grouping() const override { return "\1"; }
};

TEST_F(DiagnosticExportTest, TheProposedNameIsTheLocalTimeInFixedDigits) {
    const std::string zone = LocalTimeZone::current();
    ASSERT_TRUE(LocalTimeZone::follow("Asia/Shanghai"));
    clock.set(*parseISO8601("2024-05-01T01:05:42Z"));
    buildModel();
    const std::locale previous = std::locale::global(std::locale::classic());
    struct Case {
        const char* lang;
        std::locale cxx;
    };
    for (const Case& c : {Case{"C", std::locale::classic()},
                          Case{"zh_CN.UTF-8", std::locale(std::locale::classic(), new GroupingEverything)}}) {
        SCOPED_TRACE(c.lang);
        quenby::testing::ScopedEnv lang("LANG", c.lang);
        quenby::testing::ScopedEnv all("LC_ALL", c.lang);
        std::setlocale(LC_ALL, "");  // falls back to C where the locale is not installed
        std::locale::global(c.cxx);
        proposedNames.clear();
        model->exportDiagnostics();
        EXPECT_EQ(proposedNames, std::vector<std::string>{"Ambrel诊断-20240501-0905.zip"});
    }
    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
    LocalTimeZone::follow(zone.empty() ? "UTC" : zone);
}

TEST_F(DiagnosticExportTest, TheVersionTextsNameTheBuildAndTheSystem) {
    buildModel();
    EXPECT_FALSE(model->appVersion().empty());
    EXPECT_EQ(model->appVersionLabel(), "版本 " + model->appVersion() + "（Build " + model->appBuildNumber() + "）");
    EXPECT_EQ(model->versionCopyText(),
              "Ambrel " + model->appVersion() + " (" + model->appBuildNumber() + ") · " + operatingSystemVersionText());
    EXPECT_TRUE(operatingSystemVersionText().find("Linux ") != std::string::npos) << operatingSystemVersionText();
}

TEST_F(DiagnosticExportTest, NothingTypedReadOrSecretLeavesInAnyByte) {
    buildModel();
    const Timestamp at = clock.now().truncatedToSeconds();
    KeyboardContext typed;
    typed.text = "PLANTED-TYPED-TEXT";
    typed.target = AccessibilityElementContext{"AXTextField", {}, "PLANTED-ELEMENT-TITLE", "PLANTED-DESCRIPTION",
                                               "PLANTED-VALUE", "PLANTED-PLACEHOLDER", {}, false};
    const WindowContext window{"PLANTED-WINDOW-TITLE", "https://mail.example.com/inbox?id=42", 7};
    std::vector<HistoryEvent> events = {
        HistoryEvent(Uuid::random(), at, HistoryEventKind::keyboardTextInput, ApplicationContext{"Mail", 1, "mail", false},
                     window, std::nullopt, typed, std::nullopt, std::nullopt, std::nullopt),
        HistoryEvent(Uuid::random(), at, HistoryEventKind::selectionChanged, std::nullopt, window, std::nullopt,
                     std::nullopt, SelectionContext{"PLANTED-SELECTION", std::nullopt}, std::nullopt, std::nullopt),
        HistoryEvent(Uuid::random(), at, HistoryEventKind::accessibilityChanged, std::nullopt, window, std::nullopt,
                     std::nullopt, std::nullopt,
                     AccessibilityTreeContext{AccessibilityTreeMode::full, "PLANTED-TREE-TEXT", std::nullopt},
                     std::nullopt),
    };
    std::string lines;
    for (const auto& e : events) lines += encodeJSON(e) + "\n";
    lines += R"({"id":"torn","kind":"keyboard.text_input","keyboard":{"text":"PLANTED-TORN)";
    const fs::path segment = dir / "event-stream" / "segments" / SegmentStore::segmentName(at);
    fs::create_directories(segment);
    writeFileAtomically(segment / "events.jsonl", lines);
    fs::create_directories(dir / "memories");
    writeFileAtomically(dir / "memories" / "m.md", "看过 https://mail.example.com/inbox?id=42 的邮件\n");
    LocalAgentConfiguration secretive = agent("x");
    secretive.additionalArguments = {"--api-key", "sk-test-PLANTED", "--token=PLANTED-TOKEN"};
    AgentBindingSettings settings;
    settings.agents = {secretive};
    store.save(settings);
    writeFileAtomically(outside / "outside-secret.txt", "PLANTED-OUTSIDE");
    fs::create_symlink(outside / "outside-secret.txt", dir / "memories" / "link-out.md");
    fs::create_directories(outside / "config");
    writeFileAtomically(outside / "config" / "preferences.json", R"({"cloud.apiToken":"PLANTED-PREFERENCE"})");

    exportTo(destination());

    ASSERT_EQ(model->diagnosticExportMessage(), kSaved);
    const auto entries = readZip(destination());
    bool hostKept = false;
    bool eventsCopied = false;
    for (const auto& [name, entry] : entries) {
        if (name.ends_with("/events.jsonl")) eventsCopied = entry.bytes.find("keyboard") != std::string::npos;
        for (const std::string planted : {"PLANTED", "/inbox", "id=42", "sk-test"}) {
            EXPECT_EQ(name.find(planted), std::string::npos) << name;
            EXPECT_EQ(entry.bytes.find(planted), std::string::npos) << planted << " in " << name;
        }
        hostKept = hostKept || entry.bytes.find("mail.example.com") != std::string::npos;
    }
    EXPECT_TRUE(hostKept);
    EXPECT_TRUE(eventsCopied) << "the recorded events were left out instead of redacted";
}

}  // namespace
}  // namespace quenby::app::model_testing
