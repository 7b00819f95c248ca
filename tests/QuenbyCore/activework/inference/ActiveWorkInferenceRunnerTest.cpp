// The step that talks to the model destination: nothing goes out without the
// background-work check, a discarded cloud result is acknowledged once as not
// applied, and errors pass through unchanged.

#include <gtest/gtest.h>

#include <functional>
#include <stop_token>

#include "QuenbyCore/activework/inference/ActiveWorkInferenceRunner.h"
#include "QuenbyCore/capture/BackgroundWorkPolicy.h"
#include "QuenbyCore/memory/MemoryWorkerTestSupport.h"

using namespace quenby;
using namespace quenby::worker_testing;
using Runner = ActiveWorkInferenceRunner;

namespace {

class FakeProvider final : public ModelExecutionProvider {
public:
    std::function<ModelExecutionResult(const ModelRequest&)> answer;
    int calls = 0;
    std::string destinationID() const override { return "fake"; }
    ModelExecutionResult complete(const ModelRequest& request, std::stop_token) override {
        ++calls;
        return answer(request);
    }
};

struct RefusingGate final : MemoryWorkPolicy {
    void check(std::stop_token) const override {}
    void checkBeforeRequest(std::string_view, const std::optional<std::string>&, std::stop_token) const override {
        throw AutomaticWorkDeferred();
    }
};

struct RunnerCall {
    MemoryResource memory = weeklyReportMemory("正在整理第三季度销售数据。", evidence_testing::at(86400));
    std::shared_ptr<ScriptedCloud> cloud = std::make_shared<ScriptedCloud>();
    FakeProvider provider;
    OpenGate gate;
    Runner::Inputs inputs;
    int parsedReviews = 0;
    ModelRequest request;

    RunnerCall() {
        inputs.memories = {memory};
        inputs.paths[memory.id()] = "/memories/m.md";
        inputs.generatedAt = evidence_testing::at(86400 + 60);
        inputs.markerReviews = [this](std::string_view) {
            ++parsedReviews;  // read by a parse that got through
            return std::vector<WorkMarkerReviewCandidate>{};
        };
        request.prompt = "prompt";
        cloud->refreshAccount({});
    }

    std::string validReply() const {
        return R"({"items":[{"stable_key":"weekly-report","title":"周报","status":"progressing",)"
               R"("current_milestone":"整理数据","confidence":0.9,"evidence_memory_ids":[")" +
               memory.id().string() + R"("]}],"suggestion":null})";
    }
    ModelExecutionResult fromCloud(std::string text) {
        ModelExecutionResult result = ModelExecutionResult::local({std::move(text), 1, "cloud", std::nullopt});
        result.cloud = cloud;
        result.ticket = CloudResultTicket{"key-1", "job-1", cloud->binding(true)};
        return result;
    }
};

}  // namespace

TEST(ActiveWorkInferenceRunnerTest, ARefusedBackgroundCheckSendsNothing) {
    RunnerCall r;
    r.provider.answer = [&](const ModelRequest&) { return r.fromCloud(r.validReply()); };
    RefusingGate refusing;
    EXPECT_THROW(Runner::runExecution(r.request, r.inputs, r.provider, refusing), AutomaticWorkDeferred);
    EXPECT_EQ(r.provider.calls, 0);
    EXPECT_TRUE(r.cloud->acknowledged.empty());
}

TEST(ActiveWorkInferenceRunnerTest, AReplyThatDoesNotParseIsAcknowledgedOnceAsNotAppliedWhenItCameFromTheCloud) {
    for (const bool cloud : {true, false}) {
        RunnerCall r;
        r.provider.answer = [&](const ModelRequest&) {
            return cloud ? r.fromCloud("no JSON here")
                         : ModelExecutionResult::local({"no JSON here", 1, "fake", std::nullopt});
        };
        EXPECT_THROW(Runner::runExecution(r.request, r.inputs, r.provider, r.gate), ActiveWorkInferenceError);
        EXPECT_EQ(r.gate.requests, std::vector<std::string>{"active-work:fake"});
        const std::vector<std::pair<std::string, bool>> expected =
            cloud ? std::vector<std::pair<std::string, bool>>{{"key-1", false}}
                  : std::vector<std::pair<std::string, bool>>{};
        EXPECT_EQ(r.cloud->acknowledged, expected);
    }
}

TEST(ActiveWorkInferenceRunnerTest, AProviderErrorPassesThroughWithoutAnAcknowledgement) {
    RunnerCall r;
    r.provider.answer = [](const ModelRequest&) -> ModelExecutionResult { throw std::runtime_error("agent failed"); };
    try {
        Runner::runExecution(r.request, r.inputs, r.provider, r.gate);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "agent failed");
    }
    EXPECT_TRUE(r.cloud->acknowledged.empty());
}

TEST(ActiveWorkInferenceRunnerTest, ACancellationWhileTheAgentAnsweredSkipsTheParseAndAcknowledgesNotApplied) {
    RunnerCall r;
    std::stop_source stop;
    r.provider.answer = [&](const ModelRequest&) {
        stop.request_stop();  // the user quits while the reply arrives
        return r.fromCloud(r.validReply());
    };
    EXPECT_THROW(Runner::runExecution(r.request, r.inputs, r.provider, r.gate, stop.get_token()), CancellationError);
    EXPECT_EQ(r.parsedReviews, 0);
    EXPECT_EQ(r.cloud->acknowledged, (std::vector<std::pair<std::string, bool>>{{"key-1", false}}));
}

TEST(ActiveWorkInferenceRunnerTest, AParsedReplyComesBackWithItsTextOnceAndIsNotYetAcknowledged) {
    RunnerCall r;
    r.provider.answer = [&](const ModelRequest&) { return r.fromCloud(r.validReply()); };
    const Runner::Execution execution = Runner::runExecution(r.request, r.inputs, r.provider, r.gate);
    ASSERT_EQ(execution.result.snapshot.workItems.size(), 1u);
    EXPECT_EQ(execution.responses, std::vector<std::string>{r.validReply()});
    EXPECT_EQ(r.parsedReviews, 1);
    EXPECT_TRUE(r.cloud->acknowledged.empty());  // the commit decides
}

TEST(ActiveWorkInferenceRunnerTest, TheProtectionCutOffIsTheLaterOfTheCorrectionAndItsEvidenceCutOff) {
    AmbrelPresentationState presentation;
    auto correct = [&](const std::string& key, int64_t created, int64_t cutoff) {
        ActiveWorkItemStatusCorrection c;
        c.stableKey = key;
        c.status = ActiveWorkItemStatus::waiting;
        c.createdAt = Timestamp::fromWholeUnixSeconds(created);
        c.evidenceCutoffAt = Timestamp::fromWholeUnixSeconds(cutoff);
        presentation.itemStatusCorrectionsByStableKey[key] = c;
    };
    correct("cut-off-later", 1000, 2000);
    correct("made-later", 3000, 2500);
    correct("same", 4000, 4000);
    const auto cutoffs = Runner::completionProtectionCutoffs(presentation);
    EXPECT_EQ(cutoffs, (std::map<std::string, Timestamp>{{"cut-off-later", Timestamp::fromWholeUnixSeconds(2000)},
                                                         {"made-later", Timestamp::fromWholeUnixSeconds(3000)},
                                                         {"same", Timestamp::fromWholeUnixSeconds(4000)}}));
}
