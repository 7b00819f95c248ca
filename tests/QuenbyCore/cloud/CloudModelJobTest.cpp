// Cloud model jobs against the fake service: submission, polling on the
// manual clock, every final status, resumption, one execution per key and
// cancellation.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

// A caller that read the record before an identical call ran to its end goes
// on from the finished record: no second job, no phase written over it.
TEST_F(CloudModelJobTest, ACallerWithAnEarlierCopyOfTheRecordDoesNotSubmitAgain) {
    start();
    testing::answerModelJobs(cloud, [](const FakeModelJob& job, const Json&) { return job.succeeded("记忆"); });
    const ModelRequest memory = request();
    const std::string key = CloudRequestStore::recordKey(memory, binding);
    const auto file = root / "cloud" / "requests" / (key + ".gcm");

    // The late caller prepares the record, then waits for the state.
    std::string late;
    std::jthread caller;
    {
        auto locked = service->lockState();
        caller = std::jthread([&] { late = jobOutcome([&] { (void)service->complete(memory, binding); }); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_TRUE(std::filesystem::exists(file));
        // Meanwhile the identical call runs to its end (on another service of
        // the same journal, as this one's state is taken).
        const auto other = makeService();
        other->authorizationGuard()->adopt(kIdentity);
        CloudBinding otherBinding = binding;
        otherBinding.authorization = ModelCommitAuthorization{other->authorizationGuard(),
                                                              other->authorizationGuard()->generation(), kIdentity,
                                                              std::nullopt};
        EXPECT_EQ(jobOutcome([&] { (void)other->complete(memory, otherBinding); }), "ok");
        ASSERT_EQ(stored(key)->phase, "received");
    }
    caller.join();

    EXPECT_EQ(late, "ok");
    EXPECT_EQ(count("POST", "v1/model-jobs"), 1u);
    const auto saved = stored(key);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->phase, "received");
    EXPECT_TRUE(saved->jobId);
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
