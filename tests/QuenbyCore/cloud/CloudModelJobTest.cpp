// Cloud model jobs against the fake service: submission, polling on the
// manual clock, every final status, resumption, one execution per key and
// cancellation.

#include <gtest/gtest.h>

#include <numeric>
#include <stop_token>
#include <thread>

#include "CloudModelJobTestSupport.h"

namespace quenby {
namespace {

using testing::FakeCloudService;
using testing::FakeModelJob;
using testing::modelJobCancelPath;
using testing::modelJobPath;
using testing::scriptModelJob;

class CloudModelJobTest : public CloudModelJobFixture {};

TEST_F(CloudModelJobTest, ASucceededJobIsJournaledAndReturnedWithItsTicket) {
    start();
    const ModelRequest memory = request();
    const CloudJournalRecord record = prepared(memory);
    const FakeModelJob job = jobOf(record);
    scriptModelJob(cloud, {job, job.with("dispatching"), job.succeeded("一段记忆")});

    ModelExecutionResult result;
    EXPECT_EQ(jobOutcome([&] { result = service->complete(memory, binding); }), "ok");
    EXPECT_EQ(result.response.text, "一段记忆");
    EXPECT_EQ(result.response.providerID, "ambrel-cloud");
    EXPECT_EQ(result.response.standardError, std::nullopt);
    EXPECT_DOUBLE_EQ(result.response.duration, 2 + 3);
    ASSERT_TRUE(result.authorization);
    EXPECT_EQ(result.authorization->resultKey, record.key);
    EXPECT_EQ(result.authorization->generation, binding.authorization.generation);
    ASSERT_TRUE(result.ticket);
    EXPECT_EQ(*result.ticket, (CloudResultTicket{record.key, job.jobId, binding}));
    EXPECT_EQ(posts.load(), 1);

    const auto sent = cloud.requests("POST", "v1/model-jobs");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(Json::parse(sent[0].body), (Json{{"intent_id", record.intentId.string()},
                                               {"attempt_index", 0},
                                               {"workspace_id", workspaceId.string()},
                                               {"consent_id", consent.id.string()},
                                               {"purpose", "memory_10m"},
                                               {"prompt_version", "synthetic.v1"},
                                               {"output_contract_version", "v1"},
                                               {"source_version", "source-1"},
                                               {"prompt", "总结这十分钟"}}));
    EXPECT_EQ(sleeper.waits(), (std::vector<double>{2, 3}));

    const auto saved = stored(record.key);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->phase, "received");
    EXPECT_EQ(saved->jobId, Uuid::parse(job.jobId));
    EXPECT_EQ(saved->prompt, std::nullopt);
    EXPECT_EQ(saved->result, "一段记忆");
}

TEST_F(CloudModelJobTest, PollsBackOffAndGiveUpAtTheWaitLimitThenResumeWithoutAPost) {
    struct Row {
        ModelPurpose purpose;
        double limit;
    };
    for (const Row& row : {Row{ModelPurpose::historyQuery, 270}, Row{ModelPurpose::activeWork, 390}}) {
        SCOPED_TRACE(row.limit);
        start();
        const ModelRequest asked = request(row.purpose, "问题");
        const CloudJournalRecord record = prepared(asked);
        const FakeModelJob job = jobOf(record);
        scriptModelJob(cloud, {job});
        const std::size_t postsBefore = count("POST", "v1/model-jobs");
        const auto waitsBefore = sleeper.waits().size();

        EXPECT_EQ(jobOutcome([&] { service->complete(asked, binding); }), "unknownOutcome");
        const auto all = sleeper.waits();
        const std::vector<double> waits(all.begin() + static_cast<long>(waitsBefore), all.end());
        ASSERT_GE(waits.size(), 6u);
        EXPECT_EQ(std::vector<double>(waits.begin(), waits.begin() + 6), (std::vector<double>{2, 3, 4.5, 6.75, 10, 10}));
        const double slept = std::accumulate(waits.begin(), waits.end(), 0.0);
        // Given up at the first pending reply at or past the limit.
        EXPECT_LT(slept - waits.back(), row.limit);
        EXPECT_GE(slept, row.limit);
        EXPECT_EQ(count("GET", modelJobPath(job.jobId)), waits.size());
        EXPECT_EQ(count("POST", "v1/model-jobs"), postsBefore + 1);
        const auto saved = stored(record.key);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->phase, "accepted");
        EXPECT_EQ(saved->jobId, Uuid::parse(job.jobId));

        // Asked again: the stored job is polled, with a fresh limit, and no new POST.
        cloud.on("GET", modelJobPath(job.jobId), job.succeeded("答案").reply());
        ModelExecutionResult result;
        EXPECT_EQ(jobOutcome([&] { result = service->complete(asked, binding); }), "ok");
        EXPECT_EQ(result.response.text, "答案");
        EXPECT_EQ(count("POST", "v1/model-jobs"), postsBefore + 1);
    }
}

TEST_F(CloudModelJobTest, EveryFinalStatusHasItsOutcomeAndPhase) {
    struct Row {
        const char* name;
        ModelPurpose purpose;
        std::function<FakeModelJob(const FakeModelJob&)> finalJob;
        std::string outcome;
        std::string phase;
        bool promptKept;
    };
    const std::vector<Row> rows = {
        {"unknown", ModelPurpose::memoryTenMinutes, [](auto& j) { return j.with("unknown"); }, "unknownOutcome",
         "unknown", true},
        {"failed without code", ModelPurpose::memoryTenMinutes,
         [](auto& j) { return j.ended("failed", std::nullopt); }, "service:MODEL_FAILED", "failed", false},
        {"failed with code", ModelPurpose::activeWork, [](auto& j) { return j.ended("failed", "QUOTA_EXHAUSTED"); },
         "service:QUOTA_EXHAUSTED", "failed", false},
        {"invalid output of active work", ModelPurpose::activeWork,
         [](auto& j) { return j.ended("failed", "MODEL_OUTPUT_INVALID"); }, "service:MODEL_OUTPUT_INVALID", "failed",
         false},
        {"invalid output of a first memory attempt", ModelPurpose::memorySixHours,
         [](auto& j) { return j.ended("failed", "MODEL_OUTPUT_INVALID"); }, "invalidModelOutput", "failed", false},
        {"expired", ModelPurpose::memoryTenMinutes, [](auto& j) { return j.ended("expired", std::nullopt); },
         "service:CANCELLED", "cancelled", false},
        {"cancelled with code", ModelPurpose::memoryTenMinutes,
         [](auto& j) { return j.ended("cancelled", "USER_CANCELLED"); }, "service:USER_CANCELLED", "cancelled", false},
        {"succeeded without result", ModelPurpose::historyQuery, [](auto& j) { return j.with("succeeded"); },
         "resultUnavailable", "cancelled", false},
        {"succeeded without content", ModelPurpose::historyQuery,
         [](auto& j) {
             FakeModelJob done = j.with("succeeded");
             done.resultAvailable = true;
             return done;
         },
         "resultUnavailable", "cancelled", false},
        {"unlisted status", ModelPurpose::historyQuery, [](auto& j) { return j.with("paused"); },
         "resultUnavailable", "cancelled", false},
        {"another model", ModelPurpose::historyQuery,
         [](auto& j) {
             FakeModelJob done = j.succeeded("x");
             done.model = "qwen-max";
             return done;
         },
         "recoveryUnavailable", "accepted", true},
        {"another intent", ModelPurpose::historyQuery,
         [](auto& j) {
             FakeModelJob done = j.succeeded("x");
             done.intentId = Uuid::random().string();
             return done;
         },
         "recoveryUnavailable", "accepted", true},
        {"another source version", ModelPurpose::historyQuery,
         [](auto& j) {
             FakeModelJob done = j.succeeded("x");
             done.sourceVersion = "source-0";
             return done;
         },
         "recoveryUnavailable", "accepted", true},
    };
    start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelRequest asked = request(row.purpose);
        asked.operationID = row.name;
        const CloudJournalRecord record = prepared(asked);
        const FakeModelJob job = jobOf(record);
        scriptModelJob(cloud, {job, row.finalJob(job)});
        EXPECT_EQ(jobOutcome([&] { service->complete(asked, binding); }), row.outcome);
        const auto saved = stored(record.key);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->phase, row.phase);
        EXPECT_EQ(saved->prompt.has_value(), row.promptKept);
        EXPECT_EQ(saved->result, std::nullopt);
    }
}

TEST_F(CloudModelJobTest, InvalidOutputOfAFirstMemoryAttemptIsRepairedOnce) {
    start();
    const ModelRequest first = request(ModelPurpose::memorySixHours, "六小时");
    const CloudJournalRecord record = prepared(first);
    const FakeModelJob failed = jobOf(record);
    scriptModelJob(cloud, {failed.ended("failed", "MODEL_OUTPUT_INVALID")});

    std::optional<CloudRepairContext> repair;
    try {
        service->complete(first, binding);
        ADD_FAILURE() << "no failure";
    } catch (const CloudServiceError& error) {
        EXPECT_EQ(error.errorCase(), CloudServiceError::Case::invalidModelOutput);
        repair = error.repair();
    }
    ASSERT_TRUE(repair);
    EXPECT_EQ(*repair, (CloudRepairContext{record.intentId.string(), failed.jobId, "source-1", consent.id.string()}));

    const ModelRequest second = first.repairing("六小时（修正）", repair);
    const CloudJournalRecord retry = prepared(second);
    EXPECT_NE(retry.key, record.key);
    FakeModelJob again = jobOf(retry);
    scriptModelJob(cloud, {again.ended("failed", "MODEL_OUTPUT_INVALID")});
    EXPECT_EQ(jobOutcome([&] { service->complete(second, binding); }), "service:MODEL_OUTPUT_INVALID");

    const auto sent = cloud.requests("POST", "v1/model-jobs");
    ASSERT_EQ(sent.size(), 2u);
    const Json body = Json::parse(sent[1].body);
    EXPECT_EQ(body["attempt_index"], 1);
    EXPECT_EQ(body["parent_job_id"], failed.jobId);
    EXPECT_EQ(body["intent_id"], record.intentId.string());
    EXPECT_EQ(body["prompt"], "六小时（修正）");
    EXPECT_FALSE(Json::parse(sent[0].body).contains("parent_job_id"));
}

TEST_F(CloudModelJobTest, APromptOfExactlyTheLimitIsSentAndOneByteMoreLeavesNoRecord) {
    start();
    const std::string prompt = "记忆ab";  // 3 + 3 + 1 + 1 bytes
    ASSERT_EQ(prompt.size(), 8u);
    const CloudBinding exact = currentBinding(8);
    const ModelRequest fits = request(ModelPurpose::memoryTenMinutes, prompt);
    const CloudJournalRecord record = service->journal().prepare(fits, exact);
    scriptModelJob(cloud, {jobOf(record).succeeded("ok")});
    EXPECT_EQ(jobOutcome([&] { service->complete(fits, exact); }), "ok");
    ASSERT_EQ(count("POST", "v1/model-jobs"), 1u);
    EXPECT_EQ(Json::parse(cloud.requests("POST", "v1/model-jobs")[0].body)["prompt"], prompt);

    ModelRequest tooLarge = request(ModelPurpose::memoryTenMinutes, prompt + "b");
    tooLarge.operationID = "operation-2";
    EXPECT_EQ(jobOutcome([&] { service->complete(tooLarge, exact); }), "service:PROMPT_TOO_LARGE");
    EXPECT_EQ(stored(CloudRequestStore::recordKey(tooLarge, exact)), std::nullopt);
    EXPECT_EQ(count("POST", "v1/model-jobs"), 1u);
}

TEST_F(CloudModelJobTest, ALostPostReplyIsPostedAgainWithTheSameIntent) {
    start();
    const ModelRequest memory = request();
    const CloudJournalRecord record = prepared(memory);
    const FakeModelJob job = jobOf(record);
    cloud.on("POST", "v1/model-jobs", {FakeCloudService::dropped(), job.succeeded("记忆").reply()});

    EXPECT_EQ(jobOutcome([&] { service->complete(memory, binding); }), "unknownOutcome");
    auto saved = stored(record.key);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->phase, "unknown");
    EXPECT_EQ(saved->jobId, std::nullopt);
    EXPECT_EQ(saved->prompt, "总结这十分钟");

    EXPECT_EQ(jobOutcome([&] { service->complete(memory, binding); }), "ok");
    const auto sent = cloud.requests("POST", "v1/model-jobs");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Json::parse(sent[0].body), Json::parse(sent[1].body));
    EXPECT_EQ(Json::parse(sent[1].body)["intent_id"], record.intentId.string());
}

TEST_F(CloudModelJobTest, AConnectionFailureDuringAPollLeavesTheRecordUnknown) {
    start();
    const ModelRequest memory = request();
    const CloudJournalRecord record = prepared(memory);
    const FakeModelJob job = jobOf(record);
    cloud.on("POST", "v1/model-jobs", job.reply());
    cloud.on("GET", modelJobPath(job.jobId), FakeCloudService::dropped());
    EXPECT_EQ(jobOutcome([&] { service->complete(memory, binding); }), "unknownOutcome");
    auto saved = stored(record.key);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->phase, "unknown");
    EXPECT_EQ(saved->jobId, Uuid::parse(job.jobId));

    // The account changed while the poll waited: the same failure, and the journal is left alone.
    const ModelRequest other = [&] {
        ModelRequest r = request();
        r.operationID = "operation-2";
        return r;
    }();
    const CloudJournalRecord second = prepared(other);
    const FakeModelJob secondJob = jobOf(second);
    cloud.on("POST", "v1/model-jobs", secondJob.reply());
    cloud.on("GET", modelJobPath(secondJob.jobId), FakeCloudService::dropped());
    const auto held = cloud.holdNext("GET", modelJobPath(secondJob.jobId));
    std::string outcome;
    std::thread caller([&] { outcome = jobOutcome([&] { service->complete(other, binding); }); });
    ASSERT_TRUE(held->waitUntilReached());
    service->invalidateForUserAction();
    held->release();
    caller.join();
    EXPECT_EQ(outcome, "unknownOutcome");
    saved = stored(second.key);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->phase, "accepted");
}

TEST_F(CloudModelJobTest, AppliedAnswersAreGivenAgainWithoutTheNetworkAndAppliedMemoriesAreNot) {
    start();
    const ModelRequest question = request(ModelPurpose::historyQuery, "我昨天做了什么？");
    const CloudJournalRecord record = prepared(question);
    const FakeModelJob job = jobOf(record);
    scriptModelJob(cloud, {job.succeeded("写了报告")});
    testing::scriptAcknowledgements(cloud, job.jobId, {true});
    ModelExecutionResult first;
    ASSERT_EQ(jobOutcome([&] { first = service->complete(question, binding); }), "ok");
    service->acknowledge(*first.ticket, true);
    const std::size_t sentBefore = cloud.requests().size();

    ModelExecutionResult again;
    ASSERT_EQ(jobOutcome([&] { again = service->complete(question, binding); }), "ok");
    EXPECT_EQ(again.response.text, "写了报告");
    EXPECT_EQ(again.response.duration, 0);
    ASSERT_TRUE(first.authorization && again.authorization);
    EXPECT_NE(first.authorization->resultKey, again.authorization->resultKey);
    EXPECT_TRUE(again.authorization->resultKey->starts_with(record.key + ":"));
    EXPECT_EQ(cloud.requests().size(), sentBefore);

    const ModelRequest memory = request();
    const CloudJournalRecord memoryRecord = prepared(memory);
    const FakeModelJob memoryJob = jobOf(memoryRecord);
    scriptModelJob(cloud, {memoryJob.succeeded("记忆")});
    testing::scriptAcknowledgements(cloud, memoryJob.jobId, {true});
    ModelExecutionResult memoryResult;
    ASSERT_EQ(jobOutcome([&] { memoryResult = service->complete(memory, binding); }), "ok");
    EXPECT_EQ(memoryResult.authorization->resultKey, memoryRecord.key);
    service->acknowledge(*memoryResult.ticket, true);
    const std::size_t sentAfter = cloud.requests().size();
    EXPECT_EQ(jobOutcome([&] { service->complete(memory, binding); }), "alreadyApplied");
    EXPECT_EQ(cloud.requests().size(), sentAfter);
}

TEST_F(CloudModelJobTest, TwoIdenticalRequestsShareOnePostAndOneTicket) {
    start();
    const ModelRequest memory = request();
    const CloudJournalRecord record = prepared(memory);
    const FakeModelJob job = jobOf(record);
    scriptModelJob(cloud, {job.succeeded("记忆")});
    const auto held = cloud.holdNext("POST", "v1/model-jobs");

    ModelExecutionResult a;
    ModelExecutionResult b;
    std::string outcomeA;
    std::string outcomeB;
    std::thread creator([&] { outcomeA = jobOutcome([&] { a = service->complete(memory, binding); }); });
    ASSERT_TRUE(held->waitUntilReached());
    std::thread joiner([&] { outcomeB = jobOutcome([&] { b = service->complete(memory, binding); }); });
    ASSERT_TRUE(service->waitForJoins(1));
    held->release();
    creator.join();
    joiner.join();
    EXPECT_EQ(outcomeA, "ok");
    EXPECT_EQ(outcomeB, "ok");
    EXPECT_EQ(count("POST", "v1/model-jobs"), 1u);
    EXPECT_EQ(a.ticket, b.ticket);
    EXPECT_EQ(a.authorization, b.authorization);
}

TEST_F(CloudModelJobTest, CancellingAJoinedCallerLeavesTheJob) {
    start();
    const ModelRequest memory = request();
    const CloudJournalRecord record = prepared(memory);
    const FakeModelJob job = jobOf(record);
    scriptModelJob(cloud, {job.succeeded("记忆")});
    const auto held = cloud.holdNext("POST", "v1/model-jobs");

    std::string outcomeA;
    std::string outcomeB;
    std::stop_source joinedStop;
    std::thread creator([&] { outcomeA = jobOutcome([&] { service->complete(memory, binding); }); });
    ASSERT_TRUE(held->waitUntilReached());
    std::thread joiner(
        [&] { outcomeB = jobOutcome([&] { service->complete(memory, binding, joinedStop.get_token()); }); });
    ASSERT_TRUE(service->waitForJoins(1));
    joinedStop.request_stop();
    joiner.join();
    EXPECT_EQ(outcomeB, "cancelled");
    held->release();
    creator.join();
    EXPECT_EQ(outcomeA, "ok");
    service->stopBackgroundWork();
    EXPECT_EQ(count("POST", modelJobCancelPath(job.jobId)), 0u);
}

TEST_F(CloudModelJobTest, CancellingTheCreatorWhileItWaitsSendsOneCancelRequest) {
    start();
    const ModelRequest memory = request();
    const CloudJournalRecord record = prepared(memory);
    const FakeModelJob job = jobOf(record);
    scriptModelJob(cloud, {job});
    std::stop_source stop;
    sleeper.onSleep([&](double) { stop.request_stop(); });

    EXPECT_EQ(jobOutcome([&] { service->complete(memory, binding, stop.get_token()); }), "cancelled");
    EXPECT_TRUE(cloud.waitForRequests("POST", modelJobCancelPath(job.jobId), 1));
    service->stopBackgroundWork();
    EXPECT_EQ(count("POST", modelJobCancelPath(job.jobId)), 1u);
    EXPECT_EQ(cloud.requests("POST", modelJobCancelPath(job.jobId))[0].body, "");
    const auto saved = stored(record.key);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->phase, "accepted");
}

TEST_F(CloudModelJobTest, SwitchingToLocalModeEndsTheRunningJob) {
    start();
    const ModelRequest memory = request();
    const CloudJournalRecord record = prepared(memory);
    const FakeModelJob job = jobOf(record);
    scriptModelJob(cloud, {job, job, job.succeeded("记忆")});
    sleeper.onSleep([&](double) { service->selectMode(ModelExecutionMode::local); });

    const std::string outcome = jobOutcome([&] { service->complete(memory, binding); });
    EXPECT_TRUE(outcome == "cancelled" || outcome == "authorizationChanged") << outcome;
    service->stopBackgroundWork();
    EXPECT_EQ(stored(record.key)->phase, "accepted");
    EXPECT_EQ(count("GET", modelJobPath(job.jobId)), 0u);
}

TEST_F(CloudModelJobTest, AStaleBindingSendsNothing) {
    start();
    const ModelRequest memory = request();
    service->invalidateForUserAction();
    EXPECT_EQ(jobOutcome([&] { service->complete(memory, binding); }), "authorizationChanged");
    EXPECT_EQ(stored(CloudRequestStore::recordKey(memory, binding)), std::nullopt);
    EXPECT_EQ(count("POST", "v1/model-jobs"), 0u);
}

TEST_F(CloudModelJobTest, CancellingARequestSendsACancelOnlyForASubmittedJob) {
    start();
    const ModelRequest never = request();
    service->cancel(never, binding);
    const auto prepared = stored(CloudRequestStore::recordKey(never, binding));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->phase, "prepared");
    EXPECT_EQ(cloud.requests().size(), 0u);

    ModelRequest submitted = request();
    submitted.operationID = "operation-2";
    const CloudJournalRecord record = service->journal().prepare(submitted, binding);
    const FakeModelJob job = jobOf(record);
    scriptModelJob(cloud, {job.with("unknown")});
    EXPECT_EQ(jobOutcome([&] { service->complete(submitted, binding); }), "unknownOutcome");
    service->cancel(submitted, binding);
    EXPECT_EQ(count("POST", modelJobCancelPath(job.jobId)), 1u);
    EXPECT_EQ(stored(record.key)->phase, "unknown");
}

}  // namespace
}  // namespace quenby
