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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        memory.summarized.clear();
        memory.policies.clear();
        model->summarizeRecent(c.minutes, false);
        EXPECT_TRUE(model->isAgentWorking());
        run();
        EXPECT_FALSE(model->isAgentWorking());
        ASSERT_EQ(memory.summarized.size(), 1u);
        EXPECT_EQ(memory.summarized[0], c.window);
        EXPECT_FALSE(memory.forced.back());
        EXPECT_EQ(memory.policies, (std::vector<BackgroundWorkPolicy::Kind>{BackgroundWorkPolicy::Kind::productManual}));
        if (!c.message.empty()) {
            EXPECT_EQ(model->agentOperationMessage(), c.message);
        }
    }
    // The same 10-minute window summarised three times (new ids) is listed once.
    const auto window = ten(kDay + 9 * 3600 + 50 * 60);
    EXPECT_EQ(std::count_if(model->memories().begin(), model->memories().end(),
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
    model->summarizeRecent(10, false);
    EXPECT_EQ(model->errorMessage(), "请先完成所选模型服务的登录、内容授权与连接验证。");
    EXPECT_TRUE(memory.summarized.empty());
    EXPECT_FALSE(model->isAgentWorking());

    reset();
    buildReady();
    memory.summarized.clear();
    const auto listed = model->memories();
    memory.failures[kDay + 9 * 3600 + 3000] = std::make_exception_ptr(std::runtime_error("agent crashed"));
    model->summarizeRecent(10, false);
    model->summarizeRecent(10, false);  // ignored while the first runs
    run();
    EXPECT_EQ(memory.summarized.size(), 1u);
    EXPECT_EQ(model->errorMessage(), "agent crashed");
    EXPECT_EQ(model->memories(), listed);
    EXPECT_EQ(issues().size(), 0u);  // manual jobs record no issue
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
    const auto& list = model->memories();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].title, "again");
    EXPECT_EQ(list[1].title, "rollup");
    EXPECT_EQ(list[2].windowStartedAt, at(kDay));
    EXPECT_EQ(list[2].granularity, MemoryGranularity::tenMinutes);
}

TEST_F(MemoryFixture, RefreshKeepsTheListWhenTheStoreFails) {
    memory.stored = {MemoryPreview(memoryOf(ten(kDay)))};
    buildReady();
    EXPECT_FALSE(model->isMemoriesLoading());
    const auto listed = model->memories();
    memory.loadError = std::make_exception_ptr(std::runtime_error("index unreadable"));
    model->refreshMemories();
    EXPECT_TRUE(model->isMemoriesLoading());
    run();
    EXPECT_FALSE(model->isMemoriesLoading());
    EXPECT_EQ(model->memories(), listed);
    EXPECT_EQ(model->errorMessage(), "index unreadable");
}

TEST_F(MemoryFixture, QuestionsPublishAnswersAndKeepThemOnFailure) {
    buildReady();
    memory.answerer = [](const std::string& q) { return answerWith(q, 2); };

    model->askHistory(" \n\t ");
    run();
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](const std::string& e) { return e.rfind("memory.answer", 0) == 0; }),
              0);
    EXPECT_EQ(model->historyAnswer(), std::nullopt);

    model->askHistory("  what did I do?\n");
    EXPECT_EQ(model->agentOperationMessage(),
              "Searching 6-hour memories, 10-minute memories, and raw local evidence…");
    run();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "memory.answer what did I do?"), journal.end());
    ASSERT_TRUE(model->historyAnswer().has_value());
    EXPECT_EQ(model->historyAnswer()->question, "what did I do?");
    EXPECT_EQ(model->agentOperationMessage(), "Answered from 2 verified local evidence resources.");
    EXPECT_EQ(memory.policies.back(), BackgroundWorkPolicy::Kind::productManual);

    const auto previous = model->historyAnswer();
    memory.answerer = [](const std::string&) -> HistoryAnswer { throw std::runtime_error("engine down"); };
    model->askHistory("and then?");
    run();
    EXPECT_EQ(model->historyAnswer(), previous);
    EXPECT_EQ(model->errorMessage(), "engine down");
    EXPECT_EQ(model->agentOperationMessage(),
              "Searching 6-hour memories, 10-minute memories, and raw local evidence…");
    EXPECT_FALSE(model->isAgentWorking());

    // The destination goes away: the answer belongs to it and is dropped.
    model->agents().setAllowObservedContent(false);
    EXPECT_EQ(model->historyAnswer(), std::nullopt);
}

TEST_F(MemoryFixture, QuestionNeedsAReadyConnection) {
    AgentBindingSettings unverified = readySettings();
    unverified.agents = {agent("a")};
    buildReady(unverified);
    model->askHistory("what did I do?");
    EXPECT_EQ(model->errorMessage(), "请先完成所选模型服务的登录、内容授权与连接验证。");
    EXPECT_FALSE(model->isAgentWorking());
}
