// The memories list, summarize now and questions over the history.

#include "MemoryTestFixture.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

MemoryResource memoryOf(const MemoryWindow& w, std::string title = "m") {
    MemoryResource::Fields f;
    f.id = Uuid::random();
    f.createdAt = w.endedAt;
    f.windowStartedAt = w.startedAt;
    f.windowEndedAt = w.endedAt;
    f.granularity = w.granularity;
    f.title = std::move(title);
    f.markdown = "body";
    return MemoryResource(f);
}

HistoryAnswer answerWith(const std::string& question, size_t citations) {
    HistoryAnswer a;
    a.question = question;
    a.markdown = "You edited notes.";
    a.providerID = "a";
    for (size_t i = 0; i < citations; ++i) a.citationPaths.push_back("memories/resources/" + std::to_string(i) + ".md");
    return a;
}

}  // namespace

TEST_F(MemoryFixture, SummarizeNowTakesTheLatestCompletedWindowOfTheChosenLength) {
    struct Case {
        int minutes;
        MemoryWindow window;
        std::string message;
    };
    const Case cases[] = {
        {10, ten(kDay + 9 * 3600 + 50 * 60), "Created 10min memory “T" + std::to_string(kDay + 9 * 3600 + 3000) + "” from 7 events."},
        {359, ten(kDay + 9 * 3600 + 50 * 60), ""},
        {360, six(kDay), "Created 6h memory “T" + std::to_string(kDay) + "” from 7 events."},
    };
    buildReady();
    memory.sixHourHasChildren = true;
    const auto operationMessage = model->agents().agentOperationMessage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        memory.summarized.clear();
        memory.policies.clear();
        std::optional<ManualSummaryOutcome> told;
        model->memory()->summarizeNow(c.minutes, [&](const ManualSummaryOutcome& o) { told = o; });
        EXPECT_TRUE(model->agents().isAgentWorking());
        run();
        EXPECT_FALSE(model->agents().isAgentWorking());
        ASSERT_EQ(memory.summarized.size(), 1u);
        EXPECT_EQ(memory.summarized[0], c.window);
        EXPECT_FALSE(memory.forced.back());
        EXPECT_EQ(memory.policies, (std::vector<BackgroundWorkPolicy::Kind>{BackgroundWorkPolicy::Kind::productManual}));
        ASSERT_TRUE(told);
        EXPECT_EQ(told->kind, ManualSummaryOutcome::Kind::created);
        EXPECT_EQ(told->window, c.window);
        if (!c.message.empty()) {
            EXPECT_EQ(told->message, c.message);
        }
        // The result belongs beside the control that asked, not under the agent connections.
        EXPECT_EQ(model->agents().agentOperationMessage(), operationMessage);
    }
    // The same 10-minute window summarised three times (new ids) is listed once.
    const auto window = ten(kDay + 9 * 3600 + 50 * 60);
    EXPECT_EQ(std::count_if(model->memory()->memories().begin(), model->memory()->memories().end(),
                            [&](const MemoryPreview& p) {
                                return p.granularity == window.granularity && p.windowStartedAt == window.startedAt;
                            }),
              1);
    EXPECT_FALSE(runtime->hasPendingOperations());  // manual jobs are no runtime operations
}

TEST_F(MemoryFixture, SummarizeNowFailureAndRefusals) {
    // The agent was never verified: not ready.
    AgentBindingSettings unverified = readySettings();
    unverified.agents = {agent("a")};
    buildReady(unverified);
    model->memory()->summarizeRecent(10, false, [] {});
    EXPECT_EQ(model->errorMessage(), "请先完成所选模型服务的登录、内容授权与连接验证。");
    EXPECT_TRUE(memory.summarized.empty());
    EXPECT_FALSE(model->agents().isAgentWorking());

    reset();
    buildReady();
    memory.summarized.clear();
    const auto listed = model->memory()->memories();
    memory.failures[kDay + 9 * 3600 + 3000] = std::make_exception_ptr(std::runtime_error("agent crashed"));
    model->memory()->summarizeRecent(10, false, [] {});
    model->memory()->summarizeRecent(10, false, [] {});  // ignored while the first runs
    run();
    EXPECT_EQ(memory.summarized.size(), 1u);
    EXPECT_EQ(model->errorMessage(), "agent crashed");
    EXPECT_EQ(model->memory()->memories(), listed);
    EXPECT_EQ(issues().size(), 0u);  // manual jobs record no issue
}

// What a summary by hand came to, for the control that asked: nothing to
// write is said as such and is no failure; a failure goes to the banner.
TEST_F(MemoryFixture, SummarizeNowTellsWhatItCameTo) {
    using Kind = ManualSummaryOutcome::Kind;
    const int64_t tenStart = kDay + 9 * 3600 + 3000;  // 09:50
    struct Case {
        const char* name;
        int minutes;
        std::function<void()> script;
        Kind kind;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"the window's memory stands", 10,
         [&] {
             const MemoryResource kept = memoryOf(ten(tenStart), "kept");
             memory.standing.emplace(tenStart, kept);
             memory.stored = {MemoryPreview(kept)};
         },
         Kind::alreadyWritten, std::nullopt},
        {"no events in the window", 10,
         [&] { memory.failures[tenStart] = std::make_exception_ptr(MemoryWorkerError::noEvents(at(tenStart), at(tenStart + 600))); },
         Kind::nothingRecorded, std::nullopt},
        {"no 10-minute memories in six hours", 360, [] {}, Kind::nothingRecorded, std::nullopt},
        {"the agent fails", 10,
         [&] { memory.failures[tenStart] = std::make_exception_ptr(std::runtime_error("agent crashed")); },
         Kind::failed, "agent crashed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.script();
        buildReady();
        const auto listed = model->memory()->memories();
        std::vector<ManualSummaryOutcome> told;
        model->memory()->summarizeNow(c.minutes, [&](const ManualSummaryOutcome& o) { told.push_back(o); });
        run();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].kind, c.kind);
        EXPECT_EQ(told[0].window, c.minutes == 10 ? ten(tenStart) : six(kDay));
        EXPECT_EQ(told[0].message, "");
        EXPECT_EQ(model->errorMessage(), c.error);
        EXPECT_EQ(model->memory()->memories(), listed);
        EXPECT_FALSE(model->agents().isAgentWorking());
    }

    // Refused: while another summary runs, and without a ready model.
    reset();
    buildReady();
    std::vector<Kind> told;
    model->memory()->summarizeNow(10, [&](const ManualSummaryOutcome& o) { told.push_back(o.kind); });
    model->memory()->summarizeNow(10, [&](const ManualSummaryOutcome& o) { told.push_back(o.kind); });
    EXPECT_EQ(told, std::vector<Kind>{Kind::notRun});
    run();
    EXPECT_EQ(told, (std::vector<Kind>{Kind::notRun, Kind::created}));
    reset();
    AgentBindingSettings unverified = readySettings();
    unverified.agents = {agent("a")};
    buildReady(unverified);
    told.clear();
    model->memory()->summarizeNow(10, [&](const ManualSummaryOutcome& o) { told.push_back(o.kind); });
    EXPECT_EQ(told, std::vector<Kind>{Kind::notRun});
    EXPECT_EQ(model->errorMessage(), "请先完成所选模型服务的登录、内容授权与连接验证。");
}

TEST_F(MemoryFixture, ListIsNewestFirstWithSixHoursBeforeTenMinutesAtOneStart) {
    buildReady();
    auto& c = controller();
    c.insertOrReplaceMemory(memoryOf(ten(kDay)));
    c.insertOrReplaceMemory(memoryOf(ten(kDay + 600)));
    c.insertOrReplaceMemory(memoryOf(six(kDay), "rollup"));
    // Bounds within half a second replace; the same id replaces too.
    MemoryWindow nearly = ten(kDay + 600);
    nearly.startedAt = Timestamp::fromMicroseconds(nearly.startedAt.microseconds() + 400000);
    nearly.endedAt = Timestamp::fromMicroseconds(nearly.endedAt.microseconds() + 400000);
    c.insertOrReplaceMemory(memoryOf(nearly, "again"));
    const auto& list = model->memory()->memories();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].title, "again");
    EXPECT_EQ(list[1].title, "rollup");
    EXPECT_EQ(list[2].windowStartedAt, at(kDay));
    EXPECT_EQ(list[2].granularity, MemoryGranularity::tenMinutes);
}

TEST_F(MemoryFixture, RefreshKeepsTheListWhenTheStoreFails) {
    memory.stored = {MemoryPreview(memoryOf(ten(kDay)))};
    buildReady();
    EXPECT_FALSE(model->memory()->isMemoriesLoading());
    const auto listed = model->memory()->memories();
    memory.loadError = std::make_exception_ptr(std::runtime_error("index unreadable"));
    model->memory()->refreshMemories([] {});
    EXPECT_TRUE(model->memory()->isMemoriesLoading());
    run();
    EXPECT_FALSE(model->memory()->isMemoriesLoading());
    EXPECT_EQ(model->memory()->memories(), listed);
    EXPECT_EQ(model->errorMessage(), "index unreadable");
}

TEST_F(MemoryFixture, QuestionsPublishAnswersAndKeepThemOnFailure) {
    buildReady();
    memory.answerer = [](const std::string& q) { return answerWith(q, 2); };

    model->memory()->askHistory(" \n\t ", [] {});
    run();
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](const std::string& e) { return e.rfind("memory.answer", 0) == 0; }),
              0);
    EXPECT_EQ(model->memory()->historyAnswer(), std::nullopt);

    model->memory()->askHistory("  what did I do?\n", [] {});
    EXPECT_EQ(model->agents().agentOperationMessage(),
              "Searching 6-hour memories, 10-minute memories, and raw local evidence…");
    run();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "memory.answer what did I do?"), journal.end());
    ASSERT_TRUE(model->memory()->historyAnswer().has_value());
    EXPECT_EQ(model->memory()->historyAnswer()->question, "what did I do?");
    EXPECT_EQ(model->agents().agentOperationMessage(), "Answered from 2 verified local evidence resources.");
    EXPECT_EQ(memory.policies.back(), BackgroundWorkPolicy::Kind::productManual);

    const auto previous = model->memory()->historyAnswer();
    memory.answerer = [](const std::string&) -> HistoryAnswer { throw std::runtime_error("engine down"); };
    model->memory()->askHistory("and then?", [] {});
    run();
    EXPECT_EQ(model->memory()->historyAnswer(), previous);
    EXPECT_EQ(model->errorMessage(), "engine down");
    EXPECT_EQ(model->agents().agentOperationMessage(),
              "Searching 6-hour memories, 10-minute memories, and raw local evidence…");
    EXPECT_FALSE(model->agents().isAgentWorking());

    // The destination goes away: the answer belongs to it and is dropped.
    model->agents().setAllowObservedContent(false);
    EXPECT_EQ(model->memory()->historyAnswer(), std::nullopt);
}

TEST_F(MemoryFixture, QuestionNeedsAReadyConnection) {
    AgentBindingSettings unverified = readySettings();
    unverified.agents = {agent("a")};
    buildReady(unverified);
    model->memory()->askHistory("what did I do?", [] {});
    EXPECT_EQ(model->errorMessage(), "请先完成所选模型服务的登录、内容授权与连接验证。");
    EXPECT_FALSE(model->agents().isAgentWorking());
}
