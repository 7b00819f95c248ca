#include "QuenbyApp/common/BackgroundJobs.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyCore/foundation/ErrorText.h"

namespace quenby::app {

namespace {

struct Job {
    std::stop_source stop;
    std::jthread thread;  // empty when the job runs on a scheduler
    bool finished = false;
};

}  // namespace

struct BackgroundJobs::State {
    FailureHandler onFailure;
    Scheduler* runOn = nullptr;
    mutable std::mutex mutex;
    std::condition_variable idle;
    bool closed = false;
    size_t running = 0;
    std::list<std::shared_ptr<Job>> jobs;  // started and not yet reaped

    // Runs one job's work; what it throws is logged and reported, never rethrown.
    void execute(const std::string& area, const std::string& name, const Work& work, std::stop_token stop) {
        try {
            work(stop);
        } catch (...) {
            const std::string description = describe(std::current_exception());
            AmbrelLog::lifecycle().error("Background job failed: " + name + ": " + privateValue(description));
            if (onFailure) {
                try {
                    onFailure(area, name, description);
                } catch (...) {
                    // The handler promised not to throw; a job never ends the process.
                }
            }
        }
    }

    void markFinished(const std::shared_ptr<Job>& job) {
        std::lock_guard lock(mutex);
        job->finished = true;
        --running;
        if (!job->thread.joinable()) jobs.remove(job);  // scheduled: nothing to join
        idle.notify_all();
    }

    // Removes the finished threaded jobs; the caller joins them outside the lock.
    std::vector<std::shared_ptr<Job>> takeFinishedLocked() {
        std::vector<std::shared_ptr<Job>> done;
        for (auto it = jobs.begin(); it != jobs.end();) {
            if ((*it)->finished) {
                done.push_back(*it);
                it = jobs.erase(it);
            } else {
                ++it;
            }
        }
        return done;
    }
};

BackgroundJobs::BackgroundJobs(FailureHandler onFailure, Scheduler* runOn) : state_(std::make_shared<State>()) {
    state_->onFailure = std::move(onFailure);
    state_->runOn = runOn;
}

BackgroundJobs::~BackgroundJobs() {
    close();
    stopAll();
    waitAll();
}

void BackgroundJobs::start(std::string area, std::string name, Work work, std::stop_token alsoStopOn) {
    auto job = std::make_shared<Job>();
    std::vector<std::shared_ptr<Job>> finished;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return;
        finished = state_->takeFinishedLocked();
        ++state_->running;
        state_->jobs.push_back(job);
        if (!state_->runOn) {
            State* state = state_.get();  // the destructor joins every thread before the state goes
            job->thread = std::jthread([state, job, area = std::move(area), name = std::move(name),
                                        work = std::move(work), alsoStopOn](std::stop_token) {
                std::stop_callback link(alsoStopOn, [job] { job->stop.request_stop(); });
                state->execute(area, name, work, job->stop.get_token());
                state->markFinished(job);
            });
        }
    }
    for (auto& done : finished) done->thread.join();  // already ended; returns at once
    if (!state_->runOn) return;
    std::weak_ptr<State> weak = state_;
    state_->runOn->post(
        [weak, job, area = std::move(area), name = std::move(name), work = std::move(work), alsoStopOn] {
            auto state = weak.lock();
            if (!state) return;
            {
                std::lock_guard lock(state->mutex);
                if (state->closed) {
                    --state->running;
                    state->jobs.remove(job);
                    return;
                }
            }
            std::stop_callback link(alsoStopOn, [job] { job->stop.request_stop(); });
            state->execute(area, name, work, job->stop.get_token());
            state->markFinished(job);
        });
}

void BackgroundJobs::stopAll() {
    std::lock_guard lock(state_->mutex);
    for (auto& job : state_->jobs) job->stop.request_stop();
}

void BackgroundJobs::close() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
}

void BackgroundJobs::waitAll() {
    if (state_->runOn) return;
    std::list<std::shared_ptr<Job>> jobs;
    {
        std::lock_guard lock(state_->mutex);
        jobs.swap(state_->jobs);
    }
    for (auto& job : jobs)
        if (job->thread.joinable()) job->thread.join();
}

size_t BackgroundJobs::runningCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

std::string BackgroundJobs::describe(const std::exception_ptr& error) { return describeException(error, "Unknown error"); }

}  // namespace quenby::app
