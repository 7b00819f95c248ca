#include "QuenbyCore/memory/questions/HistoryQueryEngine.h"

#include <gtest/gtest.h>

#include "MemoryWorkerTestSupport.h"
#include "QuenbyCore/memory/worker/MemoryWorker.h"
#include "QuenbyCore/memory/worker/MemoryWorkerError.h"

namespace quenby {
namespace {

using namespace worker_testing;
using evidence_testing::at;

Timestamp iso(const char* text) { return *parseISO8601(text); }

TEST(HistoryPeriodTest, KeywordTableUnderAFixedTimeZone) {
    // 2026-05-04 10:00 in Shanghai (UTC+8).
    const Timestamp now = iso("2026-05-04T02:00:00Z");
    const std::string zone = "Asia/Shanghai";
    struct Case {
        const char* question;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {"昨天做了什么", "2026-05-02T16:00:00Z", "2026-05-03T16:00:00Z"},
        {"What about yesterday and today?", "2026-05-02T16:00:00Z", "2026-05-03T16:00:00Z"},
        {"TODAY in the last 24 hours", "2026-05-03T16:00:00Z", "2026-05-04T02:00:00Z"},
        {"过去24小时", "2026-05-03T02:00:00Z", "2026-05-04T02:00:00Z"},
        {"上周", "2026-04-27T02:00:00Z", "2026-05-04T02:00:00Z"},
        {"anything", "2026-04-27T02:00:00Z", "2026-05-04T02:00:00Z"},
    };
    for (const auto& c : cases) {
        const auto range = HistoryTimeRangeResolver::resolve(c.question, now, zone);
        EXPECT_EQ(formatISO8601(range.startedAt), c.start) << c.question;
        EXPECT_EQ(formatISO8601(range.endedAt), c.end) << c.question;
    }
}

struct Engine {
    DataRoot root;
    std::shared_ptr<ScriptedAgent> agent = std::make_shared<ScriptedAgent>(std::deque<std::string>{
        kValidReply, kValidReply, "  答案  \n", "答案"});
    std::shared_ptr<ScriptedCloud> cloud = std::make_shared<ScriptedCloud>();
    OpenGate gate;
    MemoryWorker worker{*root.segments, root.settings, root.memories, agent, cloud, nullptr, root.clock};
    HistoryQueryEngine engine{*root.segments, root.memories, agent, cloud, root.clock, "UTC"};
};

TEST(HistoryQueryTest, SearchThenFallbackWithCitations) {
    Engine e;
    e.root.record(1, 10);
    e.root.record(2, 610);
    const auto a = e.worker.summarizeTenMinutes(tenMinutes(0), agentSettings(), false, e.gate);
    const auto b = e.worker.summarizeTenMinutes(tenMinutes(600), agentSettings(), false, e.gate);
    // Nothing matches "zzz", so the period's latest memories are used.
    const auto answer = e.engine.answer("  zzz today?  ", agentSettings(), at(3600), e.gate);
    EXPECT_EQ(answer.question, "zzz today?");
    EXPECT_EQ(answer.markdown, "答案");
    EXPECT_EQ(answer.providerID, "fake");
    EXPECT_EQ(answer.cloudAuthorization, nullptr);
    const auto& prompt = e.agent->prompts.back();
    EXPECT_NE(prompt.find("BEGIN_UNTRUSTED_10MIN_MEMORIES\n[10min 2024-05-01T09:00:00Z"), std::string::npos);
    EXPECT_EQ(e.gate.requests.back(), "history-query:fake");

    ASSERT_GE(answer.citationPaths.size(), 3u);
    EXPECT_EQ(answer.citationPaths[0], e.root.memories.resourceURL(a).string());
    EXPECT_EQ(answer.citationPaths[1], e.root.memories.resourceURL(b).string());
    for (const auto& p : a.sourceSegmentPaths())
        EXPECT_NE(std::find(answer.citationPaths.begin(), answer.citationPaths.end(), p), answer.citationPaths.end());
    std::set<std::string> unique(answer.citationPaths.begin(), answer.citationPaths.end());
    EXPECT_EQ(unique.size(), answer.citationPaths.size());

    // A search hit in the period is used instead of the fallback.
    e.engine.answer("Release notes today", agentSettings(), at(3600), e.gate);
    EXPECT_NE(e.agent->prompts.back().find("Release notes"), std::string::npos);
}

TEST(HistoryQueryTest, NoEvidenceMakesNoRequest) {
    Engine e;
    try {
        e.engine.answer(" 昨天 ", agentSettings(), at(3600), e.gate);
        FAIL();
    } catch (const MemoryWorkerError& error) {
        EXPECT_EQ(error.code(), MemoryWorkerError::Code::noRelevantEvidence);
        EXPECT_EQ(error.question(), "昨天");
    }
    EXPECT_TRUE(e.agent->prompts.empty());
}

TEST(HistoryQueryTest, CloudAnswerIsRefusedWhenTheAuthorizationChanged) {
    DataRoot root;
    auto cloud = std::make_shared<ScriptedCloud>();
    OpenGate gate;
    HistoryQueryEngine engine{*root.segments, root.memories, nullptr, cloud, root.clock, "UTC"};
    root.record(1, 10);
    cloud->jobs.push_back([](const ModelRequest&) { return std::string("ok"); });
    const auto answer = engine.answer("selected text today", agentSettings(), at(3600), gate);
    ASSERT_NE(answer.cloudAuthorization, nullptr);
    EXPECT_EQ(cloud->acknowledged.back(), (std::pair<std::string, bool>{"key-1", true}));
    EXPECT_EQ(cloud->submitted.back().promptVersion, "history.mac.v1");
    EXPECT_EQ(answer.citationPaths, root.segments->evidencePaths(at(0), at(600)));

    auto guard = cloud->guard;
    cloud->jobs.push_back([guard](const ModelRequest&) {
        guard->invalidate();
        return std::string("late");
    });
    EXPECT_THROW(engine.answer("selected text today", agentSettings(), at(3600), gate), CloudServiceError);
    EXPECT_EQ(cloud->acknowledged.back(), (std::pair<std::string, bool>{"key-2", false}));
}

}  // namespace
}  // namespace quenby
