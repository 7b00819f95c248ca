// Cloud model jobs: admitting a request, its one execution per journal key
// (submission, polling, the job's outcome), the result handed to the caller,
// cancelling a job, and acknowledging a result once the caller applied or
// dropped it.

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/agents/ModelRequest.h"
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/cloud/CloudModelJobConstants.h"
#include "QuenbyCore/cloud/CloudModelJobRecords.h"
#include "QuenbyCore/cloud/CloudRequestStore.h"
#include "QuenbyCore/foundation/Cancellation.h"

namespace quenby {

namespace {

// Waits on a condition with a Hold as the lock: the hold is let go during the
// wait (other operations run, due changes are posted) and taken back after.
template <class Hold>
struct HoldLock {
    Hold& hold;
    void lock() { hold.reacquire(); }
    void unlock() { hold.release(); }
};

bool keepsAppliedResult(ModelPurpose purpose) {
    return purpose == ModelPurpose::historyQuery || purpose == ModelPurpose::syntheticProbe;
}

bool mayBeRepaired(ModelPurpose purpose) {
    return purpose == ModelPurpose::memoryTenMinutes || purpose == ModelPurpose::memorySixHours;
}

double waitLimitOf(ModelPurpose purpose) {
    return purpose == ModelPurpose::activeWork ? cloud_jobs::kActiveWorkWaitLimit : cloud_jobs::kWaitLimit;
}

std::string jobPath(const Uuid& jobId) { return std::string(cloud_jobs::kJobsPath) + "/" + jobId.string(); }

CloudJob decodeJob(const Json& reply) { return json::decodeValue<CloudJob>(reply, {}); }

bool sameIdentifier(const Uuid& stored, const std::string& text) {
    const auto parsed = Uuid::parse(text);
    return parsed && *parsed == stored;
}

}  // namespace

// ---- Admission and the one execution of a key ----

ModelExecutionResult CloudAccountService::complete(const ModelRequest& request, const CloudBinding& binding,
                                                   std::stop_token stop) {
    binding.authorization.check();
    if (binding.maximumPromptBytes < 0 ||
        request.prompt.size() > static_cast<uint64_t>(binding.maximumPromptBytes)) {
        throw CloudServiceError::service(std::string(cloud_jobs::kPromptTooLarge));
    }
    const CloudJournalRecord prepared = journal_->prepare(request, binding);
    binding.authorization.check();

    Hold hold(*this);
    if (const auto running = flights_.find(prepared.key); running != flights_.end()) {
        // Joined: this caller only waits; its stop ends its wait, not the job.
        const std::shared_future<ModelExecutionResult> shared = running->second;
        ++flightJoins_;
        flightsChanged_.notify_all();
        HoldLock<Hold> lock{hold};
        const bool ended = flightsChanged_.wait(lock, stop, [&] {
            return shared.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        hold.release();
        if (!ended) throw CancellationError();
        return shared.get();
    }

    std::promise<ModelExecutionResult> outcome;
    flights_.emplace(prepared.key, outcome.get_future().share());
    const Uuid operation = Uuid::random();
    std::stop_source execution = operations_[operation];
    hold.release();

    std::optional<ModelExecutionResult> value;
    std::exception_ptr failure;
    {
        // Only the creator's cancellation reaches the execution.
        std::stop_callback forward(stop, [execution]() mutable { execution.request_stop(); });
        try {
            // An identical call may have run to its end since this one
            // prepared: go on from the record as it stands now. Read once the
            // flight is claimed (no identical call can start meanwhile) and
            // outside the hold, so no caller waits on the journal's disk.
            CloudJournalRecord record = prepared;
            if (auto current = journal_->load(prepared.key)) record = std::move(*current);
            value = execute(record, binding, execution.get_token());
        } catch (...) {
            failure = std::current_exception();
        }
    }

    hold.reacquire();
    operations_.erase(operation);
    flights_.erase(prepared.key);
    if (failure) {
        outcome.set_exception(failure);
    } else {
        outcome.set_value(*value);
    }
    flightsChanged_.notify_all();
    hold.release();
    if (failure) std::rethrow_exception(failure);
    return std::move(*value);
}

ModelExecutionResult CloudAccountService::execute(const CloudJournalRecord& record, const CloudBinding& binding,
                                                  std::stop_token stop) {
    const ModelCommitAuthorization& authorization = binding.authorization;
    authorization.check();
    if (record.phase == journal_phase::kApplied) {
        if (keepsAppliedResult(record.purpose) && record.result) return execution(record, *record.result, binding, 0);
        throw CloudServiceError::alreadyApplied();
    }
    if (record.phase == journal_phase::kDiscarded || record.phase == journal_phase::kTombstone ||
        record.phase == journal_phase::kCancelled) {
        throw CloudServiceError::resultUnavailable();
    }

    const Timestamp started = support_.clock->now();
    CloudJournalRecord working = record;
    try {
        CloudJob job;
        if (working.jobId) {
            job = decodeJob(api(jobPath(*working.jobId), "GET", std::nullopt, authorization, stop));
        } else {
            const CloudJobPayload payload = CloudJobPayload::of(working);
            working.phase = journal_phase::kSubmitting;
            journal_->save(working);
            authorization.check();
            job = decodeJob(api(std::string(cloud_jobs::kJobsPath), "POST", Json(payload).dump(), authorization,
                                stop));
            authorization.check();
            working.jobId = job.jobId;
            working.phase = journal_phase::kAccepted;
            journal_->save(working);
        }

        const double limit = waitLimitOf(working.purpose);
        double delay = 0;
        while (job.isPending()) {
            if (stop.stop_requested()) throw CancellationError();
            delay = delay == 0 ? cloud_jobs::kFirstPollDelay
                               : std::min(delay * cloud_jobs::kPollDelayFactor, cloud_jobs::kLongestPollDelay);
            authorization.check();
            // The record stays "accepted": asking again polls the same job afresh.
            if (support_.clock->now().secondsSince(started) >= limit) throw CloudServiceError::unknownOutcome();
            support_.sleeper->sleep(delay, stop);
            job = decodeJob(api(jobPath(job.jobId), "GET", std::nullopt, authorization, stop));
        }

        authorization.check();
        if (job.intentId != working.intentId || job.sourceVersion != working.sourceVersion ||
            job.model != cloud_jobs::kExpectedModel) {
            throw CloudServiceError::recoveryUnavailable();
        }
        namespace status = cloud_jobs::status;
        if (job.status == status::kUnknown) {
            working.phase = journal_phase::kUnknown;
            journal_->save(working);
            throw CloudServiceError::unknownOutcome();
        }
        if (job.status == status::kFailed) {
            working.phase = journal_phase::kFailed;
            working.prompt.reset();
            working.result.reset();
            journal_->save(working);
            if (job.errorCode == cloud_jobs::kModelOutputInvalid && working.attemptIndex == 0 &&
                mayBeRepaired(working.purpose)) {
                throw CloudServiceError::invalidModelOutput(CloudRepairContext{
                    working.intentId.string(), job.jobId.string(), working.sourceVersion, binding.consent});
            }
            throw CloudServiceError::service(job.errorCode.value_or(std::string(cloud_jobs::kModelFailed)));
        }
        if (job.status == status::kExpired || job.status == status::kCancelled) {
            working.phase = journal_phase::kCancelled;
            working.prompt.reset();
            working.result.reset();
            journal_->save(working);
            throw CloudServiceError::service(job.errorCode.value_or(std::string(cloud_jobs::kJobCancelled)));
        }
        if (job.status == status::kSucceeded && job.resultAvailable && job.content) {
            working.phase = journal_phase::kReceived;
            working.prompt.reset();
            working.result = job.content;
            journal_->save(working);
            authorization.check();
            postChange();
            return execution(working, *job.content, binding, support_.clock->now().secondsSince(started));
        }
        working.phase = journal_phase::kCancelled;
        working.prompt.reset();
        journal_->save(working);
        throw CloudServiceError::resultUnavailable();
    } catch (const CloudServiceError&) {
        if (stop.stop_requested()) startCancelRecord(record.key, binding);
        throw;
    } catch (...) {
        if (stop.stop_requested()) {
            startCancelRecord(record.key, binding);
            throw CancellationError();
        }
        bool current = true;
        try {
            authorization.check();
        } catch (const CloudServiceError&) {
            current = false;
        }
        if (current) {
            working.phase = journal_phase::kUnknown;
            try {
                journal_->save(working);
            } catch (...) {
                // The outcome is unknown either way; the record keeps its last saved phase.
            }
        }
        throw CloudServiceError::unknownOutcome();
    }
}

ModelExecutionResult CloudAccountService::execution(const CloudJournalRecord& record, const std::string& text,
                                                    const CloudBinding& binding, double duration) {
    if (!record.jobId) throw CloudServiceError::recoveryUnavailable();
    // Every answer to a question or probe may be committed once on its own.
    std::string resultKey = record.key;
    if (keepsAppliedResult(record.purpose)) resultKey += ":" + Uuid::random().string();

    ModelExecutionResult result;
    result.response.text = text;
    result.response.duration = duration;
    result.response.providerID = std::string(cloud_jobs::kProviderLabel);
    result.response.standardError.reset();
    result.authorization = binding.authorization;
    result.authorization->resultKey = std::move(resultKey);
    // None for a service that is not shared: its results cannot report back.
    result.cloud = weak_from_this().lock();
    result.ticket = CloudResultTicket{record.key, record.jobId->string(), binding};
    return result;
}

// ---- Cancellation ----

void CloudAccountService::cancel(const ModelRequest& request, const CloudBinding& binding) noexcept {
    try {
        const CloudJournalRecord record = journal_->prepare(request, binding);
        cancelRecord(record.key, binding, {});
    } catch (...) {
        // Nothing to cancel that can be found.
    }
}

void CloudAccountService::cancelRecord(const std::string& key, const CloudBinding& binding,
                                       std::stop_token stop) noexcept {
    try {
        {
            Hold hold(*this);
            if (!accountMatches(hold, binding.userId, binding.deviceId, binding.consent)) return;
        }
        const auto record = journal_->load(key);
        if (!record || !record->jobId) return;
        api(jobPath(*record->jobId) + "/cancel", "POST", std::nullopt, std::nullopt, std::move(stop));
    } catch (...) {
        // A cancellation is a request; the job's outcome is learnt when it is asked for again.
    }
}

void CloudAccountService::startCancelRecord(const std::string& key, const CloudBinding& binding) {
    Hold hold(*this);
    startBackground(hold, [this, key, binding](std::stop_token stop) { cancelRecord(key, binding, std::move(stop)); });
}

void CloudAccountService::startBackground(Hold&, std::function<void(std::stop_token)> work) {
    if (backgroundStopped_) return;
    std::erase_if(backgroundJobs_, [](const BackgroundJob& job) { return job.finished->load(); });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    backgroundJobs_.push_back(BackgroundJob{
        std::jthread([work = std::move(work), finished](std::stop_token stop) {
            work(std::move(stop));
            finished->store(true);
        }),
        finished});
}

void CloudAccountService::stopBackgroundWork() {
    std::list<BackgroundJob> jobs;
    {
        Hold hold(*this);
        backgroundStopped_ = true;
        jobs.swap(backgroundJobs_);
    }
    for (BackgroundJob& job : jobs) job.thread.request_stop();
    // Joined outside the hold: the jobs take it themselves.
    jobs.clear();
}

// ---- Acknowledgement ----

bool CloudAccountService::accountMatches(Hold& hold, const std::string& userId, const std::string& deviceId,
                                         const std::string& consentId) {
    try {
        load(hold);
    } catch (...) {
        return false;
    }
    return credentials_ && sameIdentifier(credentials_->userId, userId) &&
           sameIdentifier(credentials_->deviceId, deviceId) && settings_.consent &&
           sameIdentifier(settings_.consent->id, consentId);
}

void CloudAccountService::acknowledge(const CloudResultTicket& ticket, bool applied) noexcept {
    try {
        {
            Hold hold(*this);
            const CloudBinding& binding = ticket.binding;
            if (!accountMatches(hold, binding.userId, binding.deviceId, binding.consent)) return;
        }
        std::optional<CloudJournalRecord> record;
        bool readable = true;
        try {
            record = journal_->load(ticket.key);
        } catch (...) {
            readable = false;
        }
        if (readable) {
            if (!record) return;
            record->phase = applied ? journal_phase::kApplied : journal_phase::kDiscarded;
            record->pendingAck = std::string(applied ? cloud_jobs::kApplied : cloud_jobs::kNotApplied);
            record->prompt.reset();
            if (!(applied && keepsAppliedResult(record->purpose))) record->result.reset();
            bool saved = true;
            try {
                journal_->save(*record);
            } catch (...) {
                saved = false;
            }
            if (saved) {
                try {
                    sendAcknowledgement(*record, {});
                } catch (...) {
                    // The apply status stays pending; the next account refresh sends it again.
                }
            }
        }
        refreshEntitlements({});
        postChange();
    } catch (...) {
        // An acknowledgement never fails its caller.
    }
}

void CloudAccountService::sendAcknowledgement(const CloudJournalRecord& record, std::stop_token stop) {
    if (!record.jobId || !record.pendingAck) return;
    {
        Hold hold(*this);
        if (!accountMatches(hold, record.userId.string(), record.deviceId.string(), record.consentId.string()))
            return;
    }
    const std::string body = Json{{"apply_status", *record.pendingAck}}.dump();
    const Json reply = api(jobPath(*record.jobId) + "/ack", "POST", body, std::nullopt, std::move(stop));
    if (!json::require<bool>(reply, "acknowledged")) throw CloudServiceError::resultUnavailable();
    journal_->finishAcknowledgement(record.key, *record.pendingAck);
}

void CloudAccountService::flushAcknowledgements(std::stop_token stop) noexcept {
    try {
        // Unreadable files are skipped: the readable records' statuses still go out.
        for (const CloudJournalRecord& record : journal_->pendingAcknowledgements()) {
            if (stop.stop_requested()) return;
            try {
                sendAcknowledgement(record, stop);
            } catch (...) {
                // Stays pending for the next flush.
            }
        }
    } catch (...) {
        // Nothing readable: nothing to send.
    }
}

void CloudAccountService::refreshEntitlements(std::stop_token stop) noexcept {
    try {
        uint64_t revision = 0;
        {
            Hold hold(*this);
            if (!credentials_ || changingAccess_) return;
            revision = sessionRevision_;
        }
        const Json reply = api("v1/me", "GET", std::nullopt, std::nullopt, std::move(stop));
        if (reply.is_null()) return;
        CloudMe me = json::decodeValue<CloudMe>(reply, {});
        Hold hold(*this);
        if (sessionRevision_ != revision || !credentials_ || me.userId != credentials_->userId ||
            me.deviceId != credentials_->deviceId)
            return;
        me_ = std::move(me);
    } catch (...) {
        // Quiet: the cached account record stays as it was.
    }
}

}  // namespace quenby
