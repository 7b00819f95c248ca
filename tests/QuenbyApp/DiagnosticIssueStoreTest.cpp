#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuenbyApp/shell/AmbrelDiagnosticIssueStore.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Log.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::app;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> gLines;
void sink(LogLevel level, const std::string& category, const std::string& message) {
    if (level == LogLevel::error && category == "diagnostics") gLines.push_back(message);
}

AmbrelDiagnosticIssue sample(std::string detail = "boom") {
    return AmbrelDiagnosticIssue::make("capture", "本地记录发生异常", std::move(detail),
                                       AmbrelDiagnosticIssue::Impact::needsAttention,
                                       Timestamp::fromUnixSeconds(1'741'080'000.7));
}

size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

TEST(DiagnosticIssueStore, FirstRecordCreatesFolderAndOneLine) {
    quenby::testing::TempDir dir;
    AmbrelDiagnosticIssueStore store(AmbrelDiagnosticIssueStore::fileURLForDataRoot(dir.path()));
    const auto issue = sample("line one\n\"quoted\" at /home/user/file");
    store.append(issue);
    const std::string text = readFile(dir / "diagnostics" / "runtime-issues.jsonl");
    ASSERT_EQ(lineCount(text), 1u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\\/home\\/user\\/file"), std::string::npos);
    EXPECT_NE(text.find("\\n"), std::string::npos);
    EXPECT_NE(text.find("\"occurredAt\":\"2025-03-04T09:20:00Z\""), std::string::npos);
    const auto decoded = decodeJSON<AmbrelDiagnosticIssue>(text.substr(0, text.size() - 1));
    EXPECT_EQ(decoded, issue);
    EXPECT_EQ(fs::status(dir / "diagnostics").permissions() & fs::perms::all, fs::perms::owner_all);

    store.append(sample("second"));
    EXPECT_EQ(lineCount(readFile(dir / "diagnostics" / "runtime-issues.jsonl")), 2u);
}

TEST(DiagnosticIssueStore, RotatesOnlyFromExactlyTwoMebibytes) {
    struct Case {
        size_t size;
        bool rotates;
    };
    for (const Case c : {Case{2'097'151, false}, Case{2'097'152, true}}) {
        SCOPED_TRACE(c.size);
        quenby::testing::TempDir dir;
        const fs::path file = dir / "diagnostics" / "runtime-issues.jsonl";
        const fs::path previous = dir / "diagnostics" / "runtime-issues.previous.jsonl";
        createPrivateDirectories(file.parent_path());
        writeFileAtomically(file, std::string(c.size, 'x'));
        writeFileAtomically(previous, "older generation\n");
        AmbrelDiagnosticIssueStore store(file);
        store.append(sample());
        const std::string line = AmbrelDiagnosticIssueStore::encodeLine(sample());
        if (c.rotates) {
            EXPECT_EQ(fs::file_size(previous), c.size);
            EXPECT_EQ(lineCount(readFile(file)), 1u);
            EXPECT_EQ(fs::file_size(file), line.size());
        } else {
            EXPECT_EQ(readFile(previous), "older generation\n");
            EXPECT_EQ(fs::file_size(file), c.size + line.size());
        }
    }
}

TEST(DiagnosticIssueStore, DecodingNeedsEveryKeyAndAKnownImpact) {
    Json good = json::encodeValue(sample());
    for (const char* key : {"id", "occurredAt", "category", "summary", "detail", "impact"}) {
        Json j = good;
        j.erase(key);
        EXPECT_THROW(decodeJSON<AmbrelDiagnosticIssue>(encodeCompact(j)), DecodingError) << key;
    }
    Json j = good;
    j["impact"] = "urgent";
    EXPECT_THROW(decodeJSON<AmbrelDiagnosticIssue>(encodeCompact(j)), DecodingError);
}

TEST(DiagnosticIssueStore, UnwritableRootDropsTheRecordAndLogsOnceWithoutThePath) {
    quenby::testing::TempDir dir;
    // A file where the folder should be: the folder cannot be created.
    writeFileAtomically(dir / "diagnostics", "not a folder");
    AmbrelDiagnosticIssueStore store(AmbrelDiagnosticIssueStore::fileURLForDataRoot(dir.path()));
    gLines.clear();
    setLogSinkForTesting(&sink);
    // Errors carry paths: outside debug builds they are redacted.
    setPrivateValueRedactionForTesting(true);
    EXPECT_NO_THROW(store.append(sample()));
    setPrivateValueRedactionForTesting(std::nullopt);
    setLogSinkForTesting(nullptr);
    ASSERT_EQ(gLines.size(), 1u);
    EXPECT_EQ(gLines[0], "Could not persist runtime issue: <private>");
}
