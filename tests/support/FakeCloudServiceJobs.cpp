#include "support/FakeCloudServiceJobs.h"

#include <utility>

#include "QuenbyCore/foundation/Uuid.h"

namespace quenby::testing {

FakeModelJob FakeModelJob::with(const std::string& newStatus) const {
    FakeModelJob job = *this;
    job.status = newStatus;
    return job;
}

FakeModelJob FakeModelJob::succeeded(const std::string& text) const {
    FakeModelJob job = with("succeeded");
    job.resultAvailable = true;
    job.content = text;
    return job;
}

FakeModelJob FakeModelJob::ended(const std::string& newStatus, std::optional<std::string> code) const {
    FakeModelJob job = with(newStatus);
    job.errorCode = std::move(code);
    return job;
}

Json FakeModelJob::json() const {
    Json body{{"job_id", jobId},
              {"intent_id", intentId},
              {"status", status},
              {"safe_retry", false},
              {"model", model},
              {"provider", "bailian"},
              {"source_version", sourceVersion},
              {"result_available", resultAvailable},
              {"result_acknowledged", false}};
    if (errorCode) body["error_code"] = *errorCode;
    if (content) body["content"] = *content;
    return body;
}

ScriptedReply FakeModelJob::reply() const { return FakeCloudService::ok(json().dump()); }

std::string modelJobPath(const std::string& jobId) { return "v1/model-jobs/" + jobId; }
std::string modelJobCancelPath(const std::string& jobId) { return modelJobPath(jobId) + "/cancel"; }
std::string modelJobAckPath(const std::string& jobId) { return modelJobPath(jobId) + "/ack"; }

void scriptModelJob(FakeCloudService& cloud, const std::vector<FakeModelJob>& steps) {
    if (steps.empty()) return;
    cloud.on("POST", "v1/model-jobs", steps.front().reply());
    std::vector<ScriptedReply> polls;
    for (std::size_t i = steps.size() > 1 ? 1 : 0; i < steps.size(); ++i) polls.push_back(steps[i].reply());
    const std::string& jobId = steps.front().jobId;
    cloud.on("GET", modelJobPath(jobId), std::move(polls));
    cloud.on("POST", modelJobCancelPath(jobId), steps.back().with("cancelled").reply());
}

void answerModelJobs(FakeCloudService& cloud, ModelJobAnswer answer) {
    cloud.handle("POST", "v1/model-jobs", [&cloud, answer = std::move(answer)](const RecordedRequest& request) {
        const Json body = Json::parse(request.body, nullptr, false);
        auto member = [&](const char* name) {
            return body.is_object() && body.contains(name) && body[name].is_string() ? body[name].get<std::string>()
                                                                                      : std::string();
        };
        FakeModelJob submitted;
        submitted.jobId = Uuid::random().string();
        submitted.intentId = member("intent_id");
        submitted.sourceVersion = member("source_version");
        const FakeModelJob finished = answer(submitted, body);
        cloud.on("GET", modelJobPath(finished.jobId), finished.reply());
        cloud.on("POST", modelJobCancelPath(finished.jobId), finished.with("cancelled").reply());
        scriptAcknowledgements(cloud, finished.jobId, {true});
        return finished.reply();
    });
}

void scriptAcknowledgements(FakeCloudService& cloud, const std::string& jobId, const std::vector<bool>& replies) {
    std::vector<ScriptedReply> answers;
    for (bool acknowledged : replies) answers.push_back(FakeCloudService::ok(Json{{"acknowledged", acknowledged}}.dump()));
    cloud.on("POST", modelJobAckPath(jobId), std::move(answers));
}

}  // namespace quenby::testing
