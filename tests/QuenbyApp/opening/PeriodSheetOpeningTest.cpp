// The review's detail opening memory files and work contexts through the
// model's services, the real desktop opener and a fake xdg-open that records
// what it was given.

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "QuenbyApp/AppModelTestSupport.h"
#include "QuenbyCore/recommendations/WorkContextRestorer.h"
#include "QuenbyPlatform/XdgDesktopOpener.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "support/period/MemoryFileCases.h"

namespace quenby::app::model_testing {
namespace {

namespace fs = std::filesystem;
using quenby::testing::ScopedEnv;

struct PeriodSheetOpeningTest : AppModelFixture {
    quenby::testing::TempDir elsewhere;
    fs::path record = elsewhere / "opened";
    // The fake xdg-open of the fixtures is the only program on PATH.
    ScopedEnv path{"PATH", quenby::testing::fixture("opener").string()};
    ScopedEnv recordPath{"OPENER_RECORD", record.string()};
    platform::XdgDesktopOpener opener;
    // The panel's restorer, without windows: only pages and files.
    WorkContextRestorer restorer{opener, [] { return std::unique_ptr<ApplicationWindows>(); }, main};

    void SetUp() override {
        withMemoryStore = true;
        desktopOpener = &opener;
        restoreContext = [this](const WorkContextTarget& target, std::function<void(bool)> done) {
            restorer.restore(target, std::move(done));
        };
    }

    // What the fake xdg-open was given, one line per argument, and forgets it.
    std::string opened() {
        std::ifstream in(record);
        std::ostringstream text;
        text << in.rdbuf();
        fs::remove(record);
        return text.str();
    }

    // The answer of one opening; the restorer answers from its own thread.
    template <class Start>
    std::optional<bool> answer(Start start) {
        std::optional<bool> result;
        start([&result](bool ok) { result = ok; });
        for (int i = 0; i < 1000 && !result; ++i) {
            run();
            if (!result) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return result;
    }
    std::optional<bool> openMemory(const std::string& memoryPath) {
        const PeriodSheetServices services = model->periodSheetServices();
        return answer([&](std::function<void(bool)> done) { services.openMemoryFile(memoryPath, std::move(done)); });
    }
    std::optional<bool> restore(const WorkContextTarget& target) {
        const PeriodSheetServices services = model->periodSheetServices();
        return answer([&](std::function<void(bool)> done) { services.restoreContext(target, std::move(done)); });
    }
};

WorkContextTarget target(WorkContextTargetKind kind, const std::string& destination) {
    return WorkContextTarget::make(kind, "发布说明", destination, std::nullopt, std::nullopt, std::nullopt,
                                   Timestamp::fromUnixSeconds(1741312800));
}

TEST_F(PeriodSheetOpeningTest, OnlyPlainSummariesInTheResourcesFolderReachTheOpener) {
    build();
    const auto cases = quenby::testing::layOutMemoryFileCases(dir.path(), elsewhere / "outside");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openMemory(c.memoryPath), c.opens.has_value());
        // The resolved absolute path as the one argument, or no run at all.
        EXPECT_EQ(opened(), c.opens ? "[" + c.opens->string() + "]\n" : "");
    }
}

TEST_F(PeriodSheetOpeningTest, AFailingOpenerAnswersFalse) {
    build();
    const auto cases = quenby::testing::layOutMemoryFileCases(dir.path(), elsewhere / "outside");
    for (const char* status : {"1", "3", "4"}) {
        SCOPED_TRACE(status);
        ScopedEnv exitStatus("OPENER_STATUS", status);
        EXPECT_EQ(openMemory(cases.front().memoryPath), false);
        EXPECT_EQ(opened(), "[" + cases.front().opens->string() + "]\n");
    }
}

// The check and the opener's wait are one of the model's jobs, never the main thread's work.
TEST_F(PeriodSheetOpeningTest, TheOpeningRunsAsAJobAndAnswersOnTheMainThread) {
    ManualScheduler jobScheduler{clock};
    jobs = &jobScheduler;
    build();
    const auto cases = quenby::testing::layOutMemoryFileCases(dir.path(), elsewhere / "outside");
    std::optional<bool> answered;
    model->periodSheetServices().openMemoryFile(cases.front().memoryPath, [&](bool ok) { answered = ok; });
    run();
    EXPECT_FALSE(answered);
    EXPECT_EQ(opened(), "");
    jobScheduler.runUntilIdle();
    EXPECT_EQ(opened(), "[" + cases.front().opens->string() + "]\n");
    EXPECT_FALSE(answered);
    run();
    EXPECT_EQ(answered, true);
    model.reset();
}

TEST_F(PeriodSheetOpeningTest, WithoutAnOpenerOrAMemoryStoreNothingOpens) {
    for (const bool withOpener : {false, true}) {
        SCOPED_TRACE(withOpener ? "no memory store" : "no opener");
        desktopOpener = withOpener ? &opener : nullptr;
        withMemoryStore = !withOpener;
        build();
        const auto cases = quenby::testing::layOutMemoryFileCases(dir / (withOpener ? "a" : "b"), elsewhere / "o");
        // Answered later on the main thread, never inside the call.
        std::optional<bool> answered;
        model->periodSheetServices().openMemoryFile(cases.front().memoryPath, [&](bool ok) { answered = ok; });
        EXPECT_FALSE(answered);
        run();
        EXPECT_EQ(answered, false);
        EXPECT_EQ(opened(), "");
        model.reset();
    }
}

TEST_F(PeriodSheetOpeningTest, ContextsOpenOnlyWebPagesAndExistingFiles) {
    build();
    std::ofstream(elsewhere / "checklist.pdf") << "%PDF-1.7\n";
    const struct {
        const char* name;
        WorkContextTarget target;
        bool opens;
        std::string argument;
    } cases[] = {
        {"a web page", target(WorkContextTargetKind::webPage, "https://example.com/notes?id=7"), true,
         "https://example.com/notes?id=7"},
        {"a script address", target(WorkContextTargetKind::webPage, "javascript:alert(1)"), false, ""},
        {"a missing file", target(WorkContextTargetKind::file, "file://" + (elsewhere / "gone.pdf").string()), false,
         ""},
        {"an existing file", target(WorkContextTargetKind::file, "file://" + (elsewhere / "checklist.pdf").string()), true,
         (elsewhere / "checklist.pdf").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(restore(c.target), c.opens);
        EXPECT_EQ(opened(), c.opens ? "[" + c.argument + "]\n" : "");
    }
}

TEST_F(PeriodSheetOpeningTest, WithoutARestorerNoContextOpens) {
    restoreContext = nullptr;
    build();
    std::optional<bool> answered;
    model->periodSheetServices().restoreContext(target(WorkContextTargetKind::webPage, "https://example.com/"),
                                                [&](bool ok) { answered = ok; });
    EXPECT_FALSE(answered);
    run();
    EXPECT_EQ(answered, false);
    EXPECT_EQ(opened(), "");
}

}  // namespace
}  // namespace quenby::app::model_testing
