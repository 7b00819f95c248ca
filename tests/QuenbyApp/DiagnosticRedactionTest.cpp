#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuenbyApp/shell/AmbrelDiagnosticIssueStore.h"
#include "QuenbyApp/shell/diagnostics/DiagnosticJournal.h"
#include "QuenbyApp/shell/diagnostics/DiagnosticRedaction.h"
#include "QuenbyApp/shell/diagnostics/DiagnosticRedactionRules.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkObservationEvidence.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/agents/AgentBindingSettingsStore.h"
#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/events/ObservationSettingsStore.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/markers/WorkMarker.h"
#include "QuenbyCore/memory/store/MemoryStore.h"
#include "support/DeepJSON.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::diagnostics;
namespace fs = std::filesystem;

// ---- the rules ----

TEST(DiagnosticRedactionRules, AddressesKeepSchemeAndHost) {
    struct Case {
        const char* url;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"https://mail.example.com/inbox?id=42", "https://mail.example.com"},
        {"https://user:pw@mail.example.com:8443/a#frag", "https://mail.example.com"},
        {"HTTP://Mail.Example.com", "HTTP://Mail.Example.com"},
        {"http://[::1]:8080/admin", "http://[::1]"},
        {"https://mail.example.com?q=secret", "https://mail.example.com"},
        {"file:///home/user/secret.txt", "file://"},
        {"mailto:someone@example.com", "mailto:"},
        {"https:\\/\\/mail.example.com\\/inbox?id=42", "https://mail.example.com"},
        {"mail.example.com/inbox", std::nullopt},
        {"/home/user/file", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(urlSchemeAndHost(c.url), c.expected) << c.url;
}

TEST(DiagnosticRedactionRules, AddressesInTextAreCutWhereTheyEnd) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"见 https://mail.example.com/inbox?id=42。然后", "见 https://mail.example.com。然后"},
        {"打开https://mail.example.com/inbox?id=42，查看", "打开https://mail.example.com，查看"},
        {"see https://a.example/x/y.", "see https://a.example."},
        {"[链接](https://a.example/x?id=1) 后", "[链接](https://a.example) 后"},
        {"a https://en.example.org/wiki/Foo_(bar) b", "a https://en.example.org b"},
        {"<https://a.example/private>", "<https://a.example>"},
        {"\"https://a.example/p\",\"x\"", "\"https://a.example\",\"x\""},
        {"x1https://a.example/p", "x1https://a.example"},
        {"{\\\"url\\\": \\\"https://a.example/p?q=1\\\"}", "{\\\"url\\\": \\\"https://a.example\\\"}"},
        {"description: \"打开了 https:\\/\\/mail.example.com\\/inbox?id=42\"",
         "description: \"打开了 https://mail.example.com\""},
        {"two: http://a.example/1 and ftp://b.example/2", "two: http://a.example and ftp://b.example"},
        {"write to mailto:bob@example.com now", "write to mailto: now"},
        {"tel:+4930123456", "tel:"},
        {"ratio 3:4, note: keep, metadata:abc", "ratio 3:4, note: keep, metadata:abc"},
        {"路径 /home/user/报告.txt 保留", "路径 /home/user/报告.txt 保留"},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(cuttingURLs(c.text), c.expected) << c.text;
}

TEST(DiagnosticRedactionRules, SecretKeys) {
    for (const char* key : {"token", "accessToken", "refresh_token", "API_KEY", "api-key", "apiKeyID", "Set-Cookie",
                            "client_secret", "passwordHash", "Credentials", "x-Api-Key"})
        EXPECT_TRUE(isSecretKey(key)) << key;
    for (const char* key : {"key", "stableKey", "itemDispositionsByStableKey", "semanticKey", "url", "title",
                            "selectedAgentID", "pass", "api"})
        EXPECT_FALSE(isSecretKey(key)) << key;
}

TEST(DiagnosticRedactionRules, ArgumentsKeepOnlyOptionNames) {
    using Args = std::vector<std::string>;
    struct Case {
        Args arguments;
        Args expected;
    };
    const Case cases[] = {
        {{"--api-key", "sk-test", "--token=abc"}, {"--api-key", "--token"}},
        {{"--api-key sk-test --token=abc"}, {"--api-key --token"}},
        {{"-psecret", "-v", "--", "file.txt"}, {"-p", "-v", "--"}},
        {{"sk-test", "-5", "=x", ""}, {}},
        {{"  --model\tgpt  "}, {"--model"}},
    };
    for (const auto& c : cases) EXPECT_EQ(optionNamesOnly(c.arguments), c.expected);
}

TEST(DiagnosticRedactionRules, JsonMembersBySecretKeyArgumentsAndObservedTitles) {
    Json value = Json::parse(R"({
        "agents": [{"id": "custom", "additionalArguments": ["--api-key", "sk-test", "--token=abc"],
                    "executablePath": "/usr/bin/agent"}],
        "auth": {"sessionCookie": {"nested": "cookie-value"}, "apiKey": 42},
        "window": {"title": "密码是1234", "url": "https://mail.example.com/inbox?id=42"},
        "windowTitle": "Inbox",
        "contextTargets": [{"displayTitle": "季度报告", "destination": "file:///home/u/q.txt"}],
        "contextTarget": {"displayTitle": "Inbox", "applicationName": "Mail"},
        "https://keys.example/stay": "see https://docs.example/path?x=1",
        "quote": "用户读了 https://mail.example.com/inbox?id=42"
    })");
    redactJSON(value);
    const Json expected = Json::parse(R"({
        "agents": [{"id": "custom", "additionalArguments": ["--api-key", "--token"],
                    "executablePath": "/usr/bin/agent"}],
        "auth": {"sessionCookie": "<redacted>", "apiKey": "<redacted>"},
        "window": {"title": "<redacted 7>", "url": "https://mail.example.com"},
        "windowTitle": "<redacted 5>",
        "contextTargets": [{"displayTitle": "<redacted 4>", "destination": "file://"}],
        "contextTarget": {"displayTitle": "<redacted 5>", "applicationName": "Mail"},
        "https://keys.example/stay": "see https://docs.example",
        "quote": "<redacted 41>"
    })");
    EXPECT_EQ(value, expected);
}

namespace {

AccessibilityElementContext element(const std::string& tag) {
    AccessibilityElementContext e;
    e.role = "AXTextField";
    e.title = tag + "-title";
    e.elementDescription = tag + "-description";
    e.value = tag + "-value";
    e.placeholder = tag + "-placeholder";
    e.identifier = "compose";
    return e;
}

HistoryEvent plantedEvent(Timestamp at) {
    ApplicationContext application{.name = "Mail", .processIdentifier = 42, .bundleIdentifier = "org.mail"};
    WindowContext window{
        .title = "secret-window-title", .url = "https://mail.example.com/inbox?id=42", .windowIdentifier = 7u};
    MouseContext mouse{.button = "left", .clickCount = 1, .x = 1, .y = 2, .target = element("mouse")};
    KeyboardContext keyboard{.keyCode = 0, .text = "密码hunter2", .target = element("keyboard"), .inputCount = 9};
    SelectionContext selection{.selectedText = "selected-secret-passage", .target = element("selection")};
    AccessibilityTreeContext tree{.mode = AccessibilityTreeMode::full, .text = "tree-secret-node"};
    return HistoryEvent(Uuid::random(), at, HistoryEventKind::keyboardTextInput, application, window, mouse, keyboard,
                        selection, tree, "diagnostic at https://mail.example.com/inbox?id=42");
}

}  // namespace

TEST(DiagnosticRedactionRules, EventLinesPassTheRecordWithObservedTextsRedacted) {
    Json line = json::encodeValue(plantedEvent(Timestamp::fromWholeUnixSeconds(1'714'554'300)));
    line["futureKey"] = "future-secret";
    line["window"]["extra"] = "nested-future-secret";
    const auto redacted = redactedEventLine(encodeCompact(line));
    ASSERT_TRUE(redacted);
    EXPECT_EQ(redacted->find('\n'), std::string::npos);
    EXPECT_EQ(redacted->find("future-secret"), std::string::npos);
    const auto event = decodeJSON<HistoryEvent>(*redacted);
    EXPECT_EQ(event.keyboard->text, "<redacted 9>");  // characters, not bytes
    EXPECT_EQ(event.keyboard->inputCount, 9);
    EXPECT_EQ(event.selection->selectedText, "<redacted 23>");
    EXPECT_EQ(event.accessibility->text, "<redacted 16>");
    EXPECT_EQ(event.window->title, "<redacted 19>");
    EXPECT_EQ(event.window->url, "https://mail.example.com");
    EXPECT_EQ(event.window->windowIdentifier, 7u);
    EXPECT_EQ(event.diagnostic, "diagnostic at https://mail.example.com");
    EXPECT_EQ(event.application->name, "Mail");
    for (const auto* target : {&event.mouse->target, &event.keyboard->target, &event.selection->target}) {
        ASSERT_TRUE(*target);
        EXPECT_EQ((*target)->role, "AXTextField");
        EXPECT_EQ((*target)->identifier, "compose");
        EXPECT_TRUE((*target)->title->starts_with("<redacted "));
        EXPECT_TRUE((*target)->elementDescription->starts_with("<redacted "));
        EXPECT_TRUE((*target)->value->starts_with("<redacted "));
        EXPECT_TRUE((*target)->placeholder->starts_with("<redacted "));
    }

    HistoryEvent withoutScheme = plantedEvent(Timestamp::fromWholeUnixSeconds(1'714'554'300));
    withoutScheme.window->url = "mail.example.com/inbox?id=42";
    EXPECT_EQ(decodeJSON<HistoryEvent>(*redactedEventLine(encodeJSON(withoutScheme))).window->url, std::nullopt);

    const std::string whole = encodeJSON(plantedEvent(Timestamp::fromWholeUnixSeconds(1'714'554'300)));
    for (const std::string& bad :
         {whole.substr(0, whole.size() / 2), std::string("{}"), std::string("not json"), std::string()})
        EXPECT_EQ(redactedEventLine(bad), std::nullopt) << bad;
}

// ---- the copier over a planted data root ----

namespace {

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A data root as the application leaves it, with the user's secrets planted
// where the stores put them, and traps beside them.
struct PlantedDataRoot {
    quenby::testing::TempDir dir;
    fs::path root = dir / "Quenby";
    fs::path outside = dir / "outside";
    fs::path eventsFile;
    ManualClock clock{Timestamp::fromWholeUnixSeconds(1'714'554'300)};

    static constexpr const char* memoryWords = "用户在邮件中查看了收件箱";

    PlantedDataRoot() {
        writeText(outside / "secret.md", "outside-secret-text https://outside.example/x\n");
        writeText(outside / "folder" / "index.json", R"({"outside": "outside-folder-secret"})");

        SegmentStore segments(root / "event-stream", 600, clock);
        segments.append(plantedEvent(clock.now()));
        // Longer than one read of the copier, so the line is joined from several.
        HistoryEvent large = plantedEvent(clock.now().addingSeconds(1));
        large.accessibility->text = std::string(150'000, 'x');
        segments.append(large);
        segments.close();
        const fs::path segment =
            segments.segmentsDirectory() / SegmentStore::segmentName(SegmentStore::segmentStart(clock.now(), 600));
        eventsFile = segment / "events.jsonl";
        std::ofstream(eventsFile, std::ios::app) << R"({"schemaVersion":4,"id":"torn-secret-line)";
        writeText(segment / "raw.bin", "unknown-secret-bytes");
        writeText(segment / ".events.jsonl.tmp-x1", "hidden-secret-bytes");
        fs::create_symlink(outside / "secret.md", segment / "linked.jsonl");

        MemoryResource::Fields memory;
        memory.id = Uuid::random();
        memory.createdAt = clock.now();
        memory.windowStartedAt = clock.now();
        memory.windowEndedAt = clock.now().addingSeconds(600);
        memory.providerID = "codex-cli";
        memory.eventCount = 2;
        memory.title = "阅读邮件";
        memory.description = "打开了 https://mail.example.com/inbox?id=42";
        memory.markdown = std::string(memoryWords) + "：https://mail.example.com/inbox?id=42 。";
        memory.sourceSegmentPaths = {eventsFile.string()};
        MemoryStore(root / "memories").save(MemoryResource(memory));
        fs::create_symlink(outside / "secret.md", root / "memories" / "resources" / "linked.md");
        fs::create_directory_symlink(outside / "folder", root / "memories" / "linked-folder");

        writeText(root / "ambrel" / "presentation.json", R"({
            "recommendationRecords": [{"title": "回到邮件", "contextTarget": {"kind": "web_page",
                "displayTitle": "secret-target-title", "destination": "https://mail.example.com/inbox?id=42",
                "windowTitle": "secret-target-window"}}],
            "refreshToken": "planted-token-value"
        })");
        writeText(root / "ambrel" / "presentation.json.damaged-1714554300", "damaged-secret {");
        writeText(root / "ambrel" / "broken.json", R"({"title": "broken-secret")");

        AmbrelDiagnosticIssueStore(AmbrelDiagnosticIssueStore::fileURLForDataRoot(root))
            .append(AmbrelDiagnosticIssue::make("agent", "Agent 调用失败",
                                                "GET https://mail.example.com/inbox?id=42 failed",
                                                AmbrelDiagnosticIssue::Impact::background, clock.now()));
        std::ofstream(root / "diagnostics" / "runtime-issues.jsonl", std::ios::app)
            << R"({"id":"not-an-issue","detail":"issue-shaped-secret"})"
            << "\n";

        AgentBindingSettings agents;
        LocalAgentConfiguration custom;
        custom.id = "custom";
        custom.displayName = "My agent";
        custom.executablePath = "/usr/bin/agent";
        custom.additionalArguments = {"--api-key", "sk-test", "--token=abc"};
        agents.agents = {custom};
        agents.selectedAgentID = "custom";
        AgentBindingSettingsStore(root).save(agents);

        ObservationSettings observation = ObservationSettings::safeDefault();
        observation.rules.push_back(ObservationRule{.id = Uuid::random(),
                                                    .scope = ObservationRuleScope::url,
                                                    .behavior = ObservationBehavior::doNotObserve,
                                                    .urlDomain = "bank.example.com"});
        ObservationSettingsStore(root).save(observation);

        writeText(dir / "config" / "preferences.json",
                  R"({"ambrel.shouldShowAmbrel": true, "ambrel.syncToken": "pref-token-secret",
                      "ambrel.lastPage": "https://mail.example.com/inbox?id=42"})");
    }
};

const char* const kIncludedNames[] = {
    "event-stream", "memories", "ambrel", "diagnostics", "agent-bindings.json", "observation-settings.json"};

// Every byte of every file under `folder`.
std::string allBytes(const fs::path& folder) {
    std::string out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) out += entry.path().string() + "\n" + readAll(entry.path()) + "\n";
    return out;
}

}  // namespace

TEST(DiagnosticRedaction, PackageCopyCarriesNothingTheUserTypedOrRead) {
    PlantedDataRoot data;
    const fs::path out = data.dir / "package";
    fs::create_directory(out);
    for (const char* name : kIncludedNames) copyRedactedItem(data.root / name, out / name);
    copyRedactedItem(data.dir / "config" / "preferences.json", out / "应用偏好.json");

    const std::string bytes = allBytes(out);
    for (const char* planted : {"hunter2",
                                "selected-secret",
                                "tree-secret",
                                "keyboard-title",
                                "mouse-value",
                                "selection-placeholder",
                                "keyboard-description",
                                "secret-window-title",
                                "/inbox",
                                "id=42",
                                "torn-secret",
                                "unknown-secret",
                                "hidden-secret",
                                "outside-",
                                "sk-test",
                                "token=abc",
                                "secret-target",
                                "planted-token-value",
                                "damaged-secret",
                                "broken-secret",
                                "issue-shaped-secret",
                                "pref-token-secret"})
        EXPECT_EQ(bytes.find(planted), std::string::npos) << planted;
    EXPECT_NE(bytes.find("mail.example.com"), std::string::npos);
    EXPECT_NE(bytes.find(PlantedDataRoot::memoryWords), std::string::npos);
    EXPECT_NE(bytes.find("阅读邮件"), std::string::npos);
    EXPECT_NE(bytes.find("bank.example.com"), std::string::npos);
    EXPECT_NE(bytes.find("\"--api-key\""), std::string::npos);
    EXPECT_NE(bytes.find("\"--token\""), std::string::npos);

    // Each store's file is still in its own form.
    const fs::path events = out / fs::relative(data.eventsFile, data.root);
    const auto eventLines = lines(readAll(events));
    ASSERT_EQ(eventLines.size(), 2u);
    for (const auto& line : eventLines) EXPECT_EQ(decodeJSON<HistoryEvent>(line).keyboard->text, "<redacted 9>");
    EXPECT_EQ(decodeJSON<HistoryEvent>(eventLines[1]).accessibility->text, "<redacted 150000>");
    EXPECT_TRUE(fs::exists(events.parent_path() / "metadata.json"));
    EXPECT_FALSE(fs::exists(events.parent_path() / "raw.bin"));
    EXPECT_FALSE(fs::exists(events.parent_path() / "linked.jsonl"));
    EXPECT_FALSE(fs::exists(out / "memories" / "linked-folder"));
    EXPECT_EQ(MemoryStore(out / "memories").windows(MemoryGranularity::tenMinutes).size(), 1u);
    EXPECT_EQ(AgentBindingSettingsStore(out).load().agents.at(0).additionalArguments,
              (std::vector<std::string>{"--api-key", "--token"}));
    EXPECT_EQ(ObservationSettingsStore(out).load().rules.size(), 2u);
    const auto issues = lines(readAll(out / "diagnostics" / "runtime-issues.jsonl"));
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(decodeJSON<AmbrelDiagnosticIssue>(issues[0]).detail, "GET https://mail.example.com failed");
    EXPECT_TRUE(fs::exists(out / "ambrel" / "presentation.json"));
    EXPECT_FALSE(fs::exists(out / "ambrel" / "broken.json"));

    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        SCOPED_TRACE(entry.path().string());
        EXPECT_FALSE(entry.is_symlink());
        const auto mode = entry.status().permissions() & fs::perms::all;
        EXPECT_EQ(mode, entry.is_directory() ? fs::perms::owner_all : (fs::perms::owner_read | fs::perms::owner_write));
    }
}

namespace {

constexpr const char* kDistinctive = "ZEBRAQUILL";

// Puts the distinctive word into every member of `value` that holds what the
// user typed, selected or read, or an observed title or address: the quotes of
// evidence (typed text among them), the titles of windows and context targets
// and the path of an address.
void plantObservedTexts(Json& value, const std::string& parentKey = {}) {
    if (value.is_array()) {
        for (auto& element : value) plantObservedTexts(element, parentKey);
        return;
    }
    if (!value.is_object()) return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        Json& member = it.value();
        const bool title = key == "windowTitle" || key == "displayTitle" || (key == "title" && parentKey == "window");
        if (member.is_string() && (title || key == "quote" || key == "requestQuote"))
            member = member.get<std::string>() + kDistinctive;
        else if (member.is_string() && key == "fieldSHA256")
            member = ActiveWorkObservationEvidence::make({}, kDistinctive, Timestamp()).fieldSHA256;
        else if (member.is_string() && (key == "destination" || key == "url"))
            member = "https://example.com/" + std::string(kDistinctive) + "?q=" + kDistinctive;
        else
            plantObservedTexts(member, key);
    }
}

void writePlanted(const fs::path& file, Json document) {
    plantObservedTexts(document);
    fs::create_directories(file.parent_path());
    writeFileAtomically(file, encodePretty(document));
}

}  // namespace

// Every store file the package carries, from fixtures in the stores' own form
// with the word in each field that can hold typed, selected or read text or a
// title: the word is nowhere in the package, and the files are still there.
TEST(DiagnosticRedaction, NoObservedTextOfAnyStoreFileReachesThePackage) {
    quenby::testing::TempDir dir;
    const fs::path root = dir / "root";
    for (const char* name : {ActiveWorkStore::kSnapshotFileName, ActiveWorkStore::kPresentationFileName})
        writePlanted(root / "ambrel" / name, parseJSON(readAll(quenby::testing::fixture(std::string("activework/") + name))));
    const Timestamp at = Timestamp::fromWholeUnixSeconds(1765357200);
    const WindowContext window{"window title", "https://example.com/page", 7};
    const auto marker = markers::WorkMarker::make(Uuid::random(), at, at, ApplicationContext{"Mail", 1, "mail", false},
                                                  window, {});
    writePlanted(root / "memories" / "index.json",
                 Json::array({{{"id", "m1"}, {"workMarkers", Json::array({{{"marker", json::encodeValue(marker)}}})}}}));
    KeyboardContext typed;
    typed.text = "typed";
    const HistoryEvent event(Uuid::random(), at, HistoryEventKind::keyboardTextInput,
                             ApplicationContext{"Mail", 1, "mail", false}, window, std::nullopt, typed, std::nullopt,
                             std::nullopt, std::nullopt);
    Json encodedEvent = json::encodeValue(event);
    plantObservedTexts(encodedEvent);
    encodedEvent["keyboard"]["text"] = kDistinctive;
    const fs::path segment = root / "event-stream" / "segments" / SegmentStore::segmentName(at);
    fs::create_directories(segment);
    writeFileAtomically(segment / "events.jsonl", encodeCompact(encodedEvent) + "\n");
    // The fixtures hold the word where they should.
    ASSERT_NE(allBytes(root).find(kDistinctive), std::string::npos);
    const std::string digest = ActiveWorkObservationEvidence::make({}, kDistinctive, Timestamp()).fieldSHA256;
    ASSERT_NE(allBytes(root).find(digest), std::string::npos);

    const fs::path out = dir / "package";
    fs::create_directory(out);
    for (const char* name : kIncludedNames) copyRedactedItem(root / name, out / name);

    const std::string bytes = allBytes(out);
    EXPECT_EQ(bytes.find(kDistinctive), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find(digest), std::string::npos);
    for (const char* name : {ActiveWorkStore::kSnapshotFileName, ActiveWorkStore::kPresentationFileName})
        EXPECT_TRUE(fs::exists(out / "ambrel" / name)) << name;
    EXPECT_TRUE(fs::exists(out / "memories" / "index.json"));
    EXPECT_NE(readAll(out / fs::relative(segment, root) / "events.jsonl").find("keyboard"), std::string::npos);
}

// A document or a line nested too deep to copy is left out of the package, as
// one that does not parse is; the rest of its item is copied.
TEST(DiagnosticRedaction, WhatIsNestedTooDeepIsLeftOutAsWhatDoesNotParse) {
    quenby::testing::TempDir dir;
    const fs::path item = dir / "ambrel";
    fs::create_directories(item);
    const std::string deep = R"({"detail":)" + quenby::testing::nestedArrays() + "}";
    writeFileAtomically(item / "deep.json", deep);
    writeFileAtomically(item / "kept.json", R"({"a":1})");
    writeFileAtomically(item / "lines.jsonl", "{\"a\":1}\n" + deep + "\n{\"b\":2}\n");
    const fs::path out = dir / "package";
    copyRedactedItem(item, out);
    EXPECT_FALSE(fs::exists(out / "deep.json"));
    EXPECT_EQ(parseJSON(readAll(out / "kept.json")), Json({{"a", 1}}));
    EXPECT_EQ(readAll(out / "lines.jsonl"), "{\"a\":1}\n{\"b\":2}\n");
}

TEST(DiagnosticRedaction, AnItemThatIsALinkOrMissingIsNotCopied) {
    PlantedDataRoot data;
    fs::create_directory_symlink(data.outside / "folder", data.dir / "linked-item");
    fs::create_symlink(data.outside / "secret.md", data.dir / "linked-file.json");
    copyRedactedItem(data.dir / "linked-item", data.dir / "copy-of-folder");
    copyRedactedItem(data.dir / "linked-file.json", data.dir / "copy-of-file");
    copyRedactedItem(data.root / "work-markers", data.dir / "copy-of-missing");
    for (const char* name : {"copy-of-folder", "copy-of-file", "copy-of-missing"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(data.dir / name))) << name;
}

TEST(DiagnosticRedaction, AnExistingDestinationOrUnwritableFolderThrows) {
    PlantedDataRoot data;
    fs::create_directory(data.dir / "taken");
    EXPECT_THROW(copyRedactedItem(data.root / "ambrel", data.dir / "taken"), std::exception);
    EXPECT_THROW(copyRedactedItem(data.root / "agent-bindings.json", data.dir / "no-such-folder" / "a.json"),
                 std::exception);
}

// ---- the journal ----

TEST(DiagnosticJournal, EntryLineIsCompactRedactedJson) {
    const JournalExportEntry entry{.time = Timestamp::fromMicroseconds(1'714'554'300'250'999),
                                   .priority = 3,
                                   .category = "diagnostics",
                                   .message = "Diagnostic export failed: https://mail.example.com/inbox?id=42\n"};
    EXPECT_EQ(journalExportLine(entry),
              R"({"category":"diagnostics","message":"Diagnostic export failed: https://mail.example.com\n",)"
              R"("priority":"err","time":"2024-05-01T09:05:00.250Z"})");
    EXPECT_EQ(Json::parse(journalExportLine({.time = Timestamp::fromWholeUnixSeconds(0), .priority = 99}))["priority"],
              "info");
}

TEST(DiagnosticJournal, CrashEntriesAreNamedByTimeAndProgram) {
    EXPECT_EQ(crashReportFileName(Timestamp::fromMicroseconds(1'714'554'300'900'000)),
              "ambrel-crash-2024-05-01T09-05-00Z.txt");
    struct Case {
        std::optional<std::string_view> executable;
        std::optional<std::string_view> command;
        bool ours;
    };
    const Case cases[] = {
        {"/home/u/.local/opt/Ambrel/bin/ambrel", "ambrel", true},
        {"/home/u/.local/opt/Ambrel/bin/ambrel (deleted)", std::nullopt, true},
        {std::nullopt, "ambrel", true},
        {"/usr/bin/ambrelish", "ambrelish", false},
        {"/usr/bin/python3", "python3", false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isAmbrelCoredump(c.executable, c.command), c.ours);
}

TEST(DiagnosticJournal, WithoutJournalTheLogIsEmptyAndNothingThrows) {
    quenby::testing::TempDir dir;
    fs::create_directory(dir / "empty-journal");
    writeText(dir / "old.jsonl", "stale line\n");
    collectJournalFromFolder(dir / "empty-journal", dir / "old.jsonl", Timestamp::fromWholeUnixSeconds(0));
    EXPECT_TRUE(fs::exists(dir / "old.jsonl"));
    EXPECT_EQ(readAll(dir / "old.jsonl"), "");
    EXPECT_EQ(fs::status(dir / "old.jsonl").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The machine's own journal, when it has one, may hold lines; the file is there either way.
    collectJournal(dir / "system.jsonl", Timestamp::fromWholeUnixSeconds(0));
    EXPECT_TRUE(fs::exists(dir / "system.jsonl"));
    for (const auto& line : lines(readAll(dir / "system.jsonl"))) EXPECT_TRUE(Json::parse(line).contains("time"));

    EXPECT_NO_THROW(collectJournal(dir / "missing" / "log.jsonl", Timestamp::fromWholeUnixSeconds(0)));
    EXPECT_NO_THROW(collectCrashReports(dir / "missing"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}
