#pragma once

// Canned model-job replies of the fake cloud service: one job's status script
// (the POST answers with its first step, each later poll with the next, the
// last repeating), the cancel and acknowledgement routes of a job.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "support/FakeCloudService.h"

namespace quenby::testing {

// One reply about a job, as the service sends it.
struct FakeModelJob {
    std::string jobId;  // upper-case UUID text
    std::string intentId;
    std::string sourceVersion;
    std::string status = "queued";
    std::optional<std::string> errorCode;
    std::string model = "qwen-flash-2025-07-28";
    bool resultAvailable = false;
    std::optional<std::string> content;

    // The same job in another state.
    FakeModelJob with(const std::string& newStatus) const;
    // Finished with a result.
    FakeModelJob succeeded(const std::string& text) const;
    // Failed (or expired, cancelled) with a code, or none.
    FakeModelJob ended(const std::string& newStatus, std::optional<std::string> code) const;

    Json json() const;
    ScriptedReply reply() const;
};

// "v1/model-jobs/<id>" and its cancel and ack routes.
std::string modelJobPath(const std::string& jobId);
std::string modelJobCancelPath(const std::string& jobId);
std::string modelJobAckPath(const std::string& jobId);

// The status script of one job: POST "v1/model-jobs" answers with steps[0],
// the polls of the job with the later steps in order (the last repeating; a
// single step repeats itself). The cancel route answers with the last step.
void scriptModelJob(FakeCloudService& cloud, const std::vector<FakeModelJob>& steps);
// Answers every job submitted from now on at once, as the service would
// answer it: `answer` turns the job as submitted (a new identifier, the
// request's intent and source version) and the request's body into its final
// state, which its polls and its cancellation then report too; its
// acknowledgements are accepted.
using ModelJobAnswer = std::function<FakeModelJob(const FakeModelJob& submitted, const Json& body)>;
void answerModelJobs(FakeCloudService& cloud, ModelJobAnswer answer);

// The job's acknowledgement replies in order: {"acknowledged": value}.
void scriptAcknowledgements(FakeCloudService& cloud, const std::string& jobId, const std::vector<bool>& replies);

}  // namespace quenby::testing
