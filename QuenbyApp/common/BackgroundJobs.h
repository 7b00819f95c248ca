#pragma once

// The blocking work that one owner (the application model and its
// controllers) starts away from the main thread. Every job is owned: it runs
// on a joined std::jthread of its own (or, in tests, on a scheduler) and gets
// a stop token; destruction asks every job to stop and waits for it, so no job
// outlives what its owner lends it. Nothing is detached, and what a job throws
// never ends the process: it becomes the job's failed outcome.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::app {

// What a job started with BackgroundJobs::run produced: its value, or what it
// threw (with the description to show or record).
template <class R>
struct JobOutcome {
    std::optional<R> value;
    std::exception_ptr error;
    std::string errorDescription;
    // Whether the job had been asked to stop when it ended.
    bool stopRequested = false;

    bool succeeded() const { return value.has_value(); }
};

class BackgroundJobs {
public:
    using Work = std::function<void(std::stop_token)>;
    // Told, on the job's own thread, when a job started with start() threw:
    // the job's area (a diagnostic category such as "agent"), its name and the
    // error's description. Must be thread-safe and must not throw.
    using FailureHandler =
        std::function<void(const std::string& area, const std::string& job, const std::string& description)>;

    // Without `runOn`, each job runs on a thread of its own. With it, jobs are
    // posted to that scheduler and run there (tests drive it on virtual time);
    // a job still queued when the owner goes away never runs. `runOn` must
    // outlive this object.
    explicit BackgroundJobs(FailureHandler onFailure = {}, Scheduler* runOn = nullptr);
    // close(), stopAll(), then waits for every job. Must not run on a job's thread.
    ~BackgroundJobs();
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    // Starts `work`. Its token asks it to stop on stopAll(), on destruction, and
    // when `alsoStopOn` is stopped. What it throws goes to the failure handler
    // (and the log). Ignored once closed. Thread-safe.
    void start(std::string area, std::string name, Work work, std::stop_token alsoStopOn = {});

    // Runs `work` as a job and hands its outcome to `then` on `main`, unless
    // `alive` has expired or is false by then. What `work` throws is the failed
    // outcome and is not reported elsewhere: `then` decides what it means.
    template <class R>
    void run(std::string area, std::string name, std::function<R(std::stop_token)> work, Scheduler& main,
             std::weak_ptr<bool> alive, std::function<void(JobOutcome<R>)> then, std::stop_token alsoStopOn = {}) {
        Scheduler* target = &main;
        start(
            std::move(area), std::move(name),
            [work = std::move(work), target, alive = std::move(alive), then = std::move(then)](std::stop_token stop) {
                auto outcome = std::make_shared<JobOutcome<R>>();
                try {
                    outcome->value.emplace(work(stop));
                } catch (...) {
                    outcome->error = std::current_exception();
                    outcome->errorDescription = describe(outcome->error);
                }
                outcome->stopRequested = stop.stop_requested();
                target->post([alive, then, outcome] {
                    if (auto a = alive.lock(); a && *a) then(std::move(*outcome));
                });
            },
            alsoStopOn);
    }

    // Asks every job running or queued now to stop; does not wait. Thread-safe.
    void stopAll();
    // Refuses every later start(). Thread-safe.
    void close();
    // Waits until every job started so far has ended. With threads it must not
    // run on a job's thread; with a scheduler it returns at once (jobs run
    // when the scheduler is driven).
    void waitAll();
    // Jobs started and not yet ended (queued ones included). Thread-safe.
    size_t runningCount() const;

    // The description of an error: what() of a std::exception, else a fixed text.
    static std::string describe(const std::exception_ptr& error);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quenby::app
