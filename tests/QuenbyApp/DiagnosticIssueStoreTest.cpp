#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include "QuenbyApp/shell/AmbrelDiagnosticIssueStore.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Log.h"
#include "support/TempDir.h"
#include "support/WritesTakingNothing.h"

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

AmbrelDiagnosticIssue issueAt(std::string summary, std::string detail, double secondsIn) {
    return AmbrelDiagnosticIssue::make("memory", std::move(summary), std::move(detail),
                                       AmbrelDiagnosticIssue::Impact::background,
                                       Timestamp::fromWholeUnixSeconds(1'741'080'000).addingSeconds(secondsIn));
}

// The summaries of the records in the file, in order.
std::vector<std::string> summaries(const fs::path& file) {
    std::vector<std::string> out;
    const std::string text = readFile(file);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(decodeJSON<AmbrelDiagnosticIssue>(text.substr(start, end - start)).summary);
    return out;
}

// Collects the diagnostics log's error lines while it lives.
struct LoggedErrors {
    LoggedErrors() {
        gLines.clear();
        setLogSinkForTesting(&sink);
    }
    ~LoggedErrors() { setLogSinkForTesting(nullptr); }
};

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

TEST(DiagnosticIssueStore, UnwritableRootHoldsTheRecordAndLogsOnceWithoutThePath) {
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

TEST(DiagnosticIssueStore, AFailureThatKeepsRepeatingIsOneRecord) {
    quenby::testing::TempDir dir;
    AmbrelDiagnosticIssueStore store(AmbrelDiagnosticIssueStore::fileURLForDataRoot(dir.path()));
    // A pass retried every five minutes for two hours fails the same way each
    // time; another failure comes and goes between its tries.
    for (int minute = 0; minute <= 120; minute += 5) {
        store.append(issueAt("retried", "index unreadable", minute * 60.0));
        if (minute == 30) store.append(issueAt("other", "network is unreachable", minute * 60.0 + 1));
    }
    // The same summary with another detail is another failure.
    store.append(issueAt("retried", "model crashed", 121 * 60.0));
    // Once it has not been seen for an hour it is news again.
    store.append(issueAt("retried", "index unreadable", 181 * 60.0));
    store.append(issueAt("other", "network is unreachable", 182 * 60.0));
    EXPECT_EQ(summaries(store.fileURL()),
              (std::vector<std::string>{"retried", "other", "retried", "retried", "other"}));
}

TEST(DiagnosticIssueStore, RecordsThatCouldNotBeWrittenAreWrittenOnceWritingWorks) {
    quenby::testing::TempDir dir;
    const fs::path folder = dir / "diagnostics";
    writeFileAtomically(folder, "in the way");  // no folder can be made: as a full disk, nothing is written
    AmbrelDiagnosticIssueStore store(AmbrelDiagnosticIssueStore::fileURLForDataRoot(dir.path()));
    LoggedErrors logged;
    store.append(issueAt("first", "a", 0));
    store.append(issueAt("second", "b", 10));
    store.append(issueAt("first", "a", 20));  // a repeat waits once
    EXPECT_EQ(store.heldCount(), 2u);
    EXPECT_EQ(gLines.size(), 1u) << "one line when writing starts failing, not one per record";

    fs::remove(folder);
    store.saveHeld();
    EXPECT_EQ(store.heldCount(), 0u);
    EXPECT_EQ(summaries(store.fileURL()), (std::vector<std::string>{"first", "second"}));
    store.append(issueAt("third", "c", 30));
    EXPECT_EQ(summaries(store.fileURL()), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(gLines.size(), 1u);
}

TEST(DiagnosticIssueStore, TheRecordsWaitingAreBoundedAndTheOldestKept) {
    quenby::testing::TempDir dir;
    const fs::path folder = dir / "diagnostics";
    writeFileAtomically(folder, "in the way");
    AmbrelDiagnosticIssueStore store(AmbrelDiagnosticIssueStore::fileURLForDataRoot(dir.path()));
    LoggedErrors logged;
    const size_t tried = AmbrelDiagnosticIssueStore::kMaximumHeldIssues + 10;
    for (size_t i = 0; i < tried; ++i) store.append(issueAt("issue " + std::to_string(i), "x", static_cast<double>(i)));
    EXPECT_EQ(store.heldCount(), AmbrelDiagnosticIssueStore::kMaximumHeldIssues);
    EXPECT_EQ(gLines.size(), 2u) << "the failure, and once that records are dropped";

    // The next record once writing works goes after the ones that waited.
    fs::remove(folder);
    store.append(issueAt("after", "x", static_cast<double>(tried)));
    const auto written = summaries(store.fileURL());
    ASSERT_EQ(written.size(), AmbrelDiagnosticIssueStore::kMaximumHeldIssues + 1);
    EXPECT_EQ(written.front(), "issue 0");
    EXPECT_EQ(written[written.size() - 2],
              "issue " + std::to_string(AmbrelDiagnosticIssueStore::kMaximumHeldIssues - 1));
    EXPECT_EQ(written.back(), "after");
}

TEST(DiagnosticIssueStore, AWriteCutShortLeavesNoPartOfItsLine) {
    quenby::testing::TempDir dir;
    AmbrelDiagnosticIssueStore store(AmbrelDiagnosticIssueStore::fileURLForDataRoot(dir.path()));
    store.append(issueAt("first", "a", 0));
    const auto before = fs::file_size(store.fileURL());
    {
        // Files may grow by 10 bytes only: the next line is cut short, as by a disk that fills up.
        struct sigaction ignore {
        }, previousAction{};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &previousAction);
        rlimit limit{}, previousLimit{};
        ::getrlimit(RLIMIT_FSIZE, &previousLimit);
        limit = previousLimit;
        limit.rlim_cur = before + 10;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        store.append(issueAt("second", "b", 10));
        ::setrlimit(RLIMIT_FSIZE, &previousLimit);
        ::sigaction(SIGXFSZ, &previousAction, nullptr);
    }
    EXPECT_EQ(fs::file_size(store.fileURL()), before);
    EXPECT_EQ(store.heldCount(), 1u);
    store.saveHeld();
    EXPECT_EQ(summaries(store.fileURL()), (std::vector<std::string>{"first", "second"}));
}

// A write that takes nothing (it returns 0) ends the attempt: the record is
// held for later, as for any failed write, instead of the writer spinning.
TEST(DiagnosticIssueStore, AWriteThatTakesNothingHoldsTheRecord) {
    quenby::testing::TempDir dir;
    AmbrelDiagnosticIssueStore store(AmbrelDiagnosticIssueStore::fileURLForDataRoot(dir.path()));
    store.append(issueAt("first", "a", 0));
    const auto before = fs::file_size(store.fileURL());
    const int status = quenby::testing::statusWhileWritesTakeNothing([&] {
        store.append(issueAt("second", "b", 10));
        return store.heldCount() == 1 ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "the writer never ended";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fs::file_size(store.fileURL()), before);
}
