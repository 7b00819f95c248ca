// Acknowledging cloud results, resending pending apply statuses, cancelling
// records and the quiet entitlement refresh, against the fake service.

#include <gtest/gtest.h>

#include "CloudModelJobTestSupport.h"

namespace quenby {
namespace {

using testing::FakeModelJob;
using testing::modelJobAckPath;
using testing::scriptAcknowledgements;
using testing::scriptModelJob;

class CloudAcknowledgementTest : public CloudModelJobFixture {
public:
    // A request run to a received result; its result.
    ModelExecutionResult received(const ModelRequest& asked, FakeModelJob* jobOut = nullptr) {
        const CloudJournalRecord record = prepared(asked);
        const FakeModelJob job = jobOf(record);
        scriptModelJob(cloud, {job.succeeded("结果")});
        if (jobOut) *jobOut = job;
        ModelExecutionResult result;
        EXPECT_EQ(jobOutcome([&] { result = service->complete(asked, binding); }), "ok");
        posts = 0;
        return result;
    }
    std::vector<Json> ackBodies(const std::string& jobId) const {
        std::vector<Json> bodies;
        for (const auto& sent : cloud.requests("POST", modelJobAckPath(jobId))) bodies.push_back(Json::parse(sent.body));
        return bodies;
    }
};

TEST_F(CloudAcknowledgementTest, AppliedOrDroppedResultsAreMarkedAndReported) {
    struct Row {
        ModelPurpose purpose;
        bool applied;
        std::string phase;
        std::string status;
        bool resultKept;
    };
    const std::vector<Row> rows = {
        {ModelPurpose::historyQuery, true, "applied", "applied", true},
        {ModelPurpose::syntheticProbe, true, "applied", "applied", true},
        {ModelPurpose::activeWork, true, "applied", "applied", false},
        {ModelPurpose::memoryTenMinutes, true, "applied", "applied", false},
        {ModelPurpose::historyQuery, false, "discarded", "not_applied", false},
        {ModelPurpose::memorySixHours, false, "discarded", "not_applied", false},
    };
    start();
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(index);
        ModelRequest asked = request(row.purpose);
        asked.operationID = "operation-" + std::to_string(index++);
        FakeModelJob job;
        const ModelExecutionResult result = received(asked, &job);
        scriptAcknowledgements(cloud, job.jobId, {true});
        const std::size_t meBefore = count("GET", "v1/me");

        service->acknowledge(*result.ticket, row.applied);
        EXPECT_EQ(ackBodies(job.jobId), (std::vector<Json>{Json{{"apply_status", row.status}}}));
        const auto saved = stored(result.ticket->key);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->phase, row.phase);
        EXPECT_EQ(saved->pendingAck, std::nullopt);  // confirmed
        EXPECT_EQ(saved->prompt, std::nullopt);
        EXPECT_EQ(saved->result.has_value(), row.resultKept);
        EXPECT_EQ(count("GET", "v1/me"), meBefore + 1);
        EXPECT_EQ(posts.load(), 1);
    }
}

TEST_F(CloudAcknowledgementTest, AnUnconfirmedStatusStaysPendingAndIsSentAgainAfterTheNextRefresh) {
    start();
    FakeModelJob job;
    const ModelExecutionResult result = received(request(), &job);
    scriptAcknowledgements(cloud, job.jobId, {false, true});
    service->acknowledge(*result.ticket, true);
    EXPECT_EQ(stored(result.ticket->key)->pendingAck, "applied");

    service->refreshAccount();
    const Json body{{"apply_status", "applied"}};
    EXPECT_EQ(ackBodies(job.jobId), (std::vector<Json>{body, body}));
    EXPECT_EQ(stored(result.ticket->key)->pendingAck, std::nullopt);

    // Nothing pending: the next flush sends nothing.
    service->flushAcknowledgements();
    EXPECT_EQ(ackBodies(job.jobId).size(), 2u);
}

TEST_F(CloudAcknowledgementTest, AFailedDeliveryAndAReplyWithoutTheFlagLeaveTheStatusPending) {
    start();
    FakeModelJob job;
    const ModelExecutionResult result = received(request(), &job);
    cloud.on("POST", modelJobAckPath(job.jobId),
             {testing::FakeCloudService::failure(503, "UNAVAILABLE"), testing::FakeCloudService::ok("{}")});
    service->acknowledge(*result.ticket, false);
    EXPECT_EQ(stored(result.ticket->key)->pendingAck, "not_applied");
    EXPECT_EQ(posts.load(), 1);
    service->flushAcknowledgements();
    EXPECT_EQ(stored(result.ticket->key)->pendingAck, "not_applied");
    EXPECT_EQ(ackBodies(job.jobId).size(), 2u);
}

TEST_F(CloudAcknowledgementTest, NothingIsSentOrChangedForAnotherAccountDeviceOrConsent) {
    struct Row {
        const char* name;
        std::function<void(CloudModelJobFixture&)> change;
    };
    const std::vector<Row> rows = {
        {"signed out", [](CloudModelJobFixture& f) { f.service->dropLocalSession(); }},
        {"consent withdrawn", [](CloudModelJobFixture& f) {
             static_cast<JobTestService&>(*f.service).setConsent(std::nullopt);
         }},
        {"another consent", [](CloudModelJobFixture& f) {
             CloudConsent other = f.consent;
             other.id = Uuid::random();
             static_cast<JobTestService&>(*f.service).setConsent(other);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        FakeModelJob job;
        const ModelExecutionResult result = received(request(), &job);
        scriptAcknowledgements(cloud, job.jobId, {true});
        const auto before = stored(result.ticket->key);
        row.change(*this);
        posts = 0;
        const std::size_t sentBefore = cloud.requests().size();
        service->acknowledge(*result.ticket, true);
        service->flushAcknowledgements();
        service->cancelRecord(result.ticket->key, binding);
        EXPECT_EQ(cloud.requests().size(), sentBefore);
        EXPECT_EQ(stored(result.ticket->key), before);
        EXPECT_EQ(posts.load(), 0);
    }
}

TEST_F(CloudAcknowledgementTest, AMissingRecordIsIgnoredAndAnUnreadableOneStillRefreshes) {
    start();
    CloudResultTicket missing{std::string(64, 'a'), Uuid::random().string(), binding};
    service->acknowledge(missing, true);
    EXPECT_EQ(posts.load(), 0);
    EXPECT_EQ(cloud.requests().size(), 0u);

    FakeModelJob job;
    const ModelExecutionResult result = received(request(), &job);
    writeFileAtomically(root / "cloud" / "requests" / (result.ticket->key + ".gcm"), "not sealed");
    const std::size_t meBefore = count("GET", "v1/me");
    service->acknowledge(*result.ticket, true);
    EXPECT_EQ(count("GET", "v1/me"), meBefore + 1);
    EXPECT_EQ(posts.load(), 1);
    EXPECT_EQ(ackBodies(job.jobId).size(), 0u);
}

TEST_F(CloudAcknowledgementTest, AFlushSendsThePendingStatusesOfTheReadableRecords) {
    start();
    FakeModelJob first;
    FakeModelJob second;
    ModelRequest one = request();
    ModelRequest two = request();
    two.operationID = "operation-2";
    const ModelExecutionResult a = received(one, &first);
    const ModelExecutionResult b = received(two, &second);
    scriptAcknowledgements(cloud, first.jobId, {false, true});
    scriptAcknowledgements(cloud, second.jobId, {false, true});
    service->acknowledge(*a.ticket, true);
    service->acknowledge(*b.ticket, false);
    // A third file nobody can open.
    writeFileAtomically(root / "cloud" / "requests" / (std::string(64, 'c') + ".gcm"), "not sealed");

    service->flushAcknowledgements();
    EXPECT_EQ(ackBodies(first.jobId).size(), 2u);
    EXPECT_EQ(ackBodies(second.jobId).size(), 2u);
    EXPECT_EQ(stored(a.ticket->key)->pendingAck, std::nullopt);
    EXPECT_EQ(stored(b.ticket->key)->pendingAck, std::nullopt);
}

TEST_F(CloudAcknowledgementTest, ARecordWithoutJobIsNeverAcknowledgedOrCancelled) {
    start();
    const ModelRequest never = request();
    CloudJournalRecord record = prepared(never);
    record.phase = "discarded";
    record.pendingAck = "not_applied";
    service->journal().save(record);
    service->flushAcknowledgements();
    service->cancelRecord(record.key, binding);
    EXPECT_EQ(cloud.requests().size(), 0u);
    EXPECT_EQ(stored(record.key)->pendingAck, "not_applied");
}

TEST_F(CloudAcknowledgementTest, TheQuietRefreshKeepsTheCachedAccountUnlessTheReplyFits) {
    start();
    service->refreshEntitlements();
    ASSERT_TRUE(service->cachedMe());
    EXPECT_EQ(service->cachedMe()->userId, session.userId);
    EXPECT_EQ(posts.load(), 0);

    CloudMe kept = *service->cachedMe();
    kept.devices.push_back(CloudDevice{Uuid::random(), "旧电脑", "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z",
                                       std::nullopt});
    service->setMe(kept);
    cloud.on("GET", "v1/me", testing::FakeCloudService::ok(testing::meBody(Uuid::random(), session.deviceId).dump()));
    service->refreshEntitlements();
    EXPECT_EQ(service->cachedMe(), kept);
    cloud.on("GET", "v1/me", testing::FakeCloudService::ok("null"));
    service->refreshEntitlements();
    EXPECT_EQ(service->cachedMe(), kept);

    const std::size_t sentBefore = cloud.requests().size();
    service->setChangingAccess(true);
    service->refreshEntitlements();
    service->setChangingAccess(false);
    service->dropLocalSession();
    service->refreshEntitlements();
    EXPECT_EQ(cloud.requests().size(), sentBefore);
}

}  // namespace
}  // namespace quenby
