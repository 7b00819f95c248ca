#pragma once

// The model's memory work: the automatic memory pass (new 10-minute windows,
// one 6-hour rollup and one repair per pass), its 60-second timer and retry
// back-off, the failure records, the memories list, summarize now and
// questions over the history. AppModel owns it and forwards to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "QuenbyApp/agents/AgentController.h"
#include "QuenbyApp/common/BackgroundJobs.h"
#include "QuenbyApp/common/AmbrelDiagnosticIssue.h"
#include "QuenbyApp/common/OwnedJobs.h"
#include "QuenbyApp/shell/ManualSummaryOutcome.h"
#include "QuenbyApp/shell/MemoryEngine.h"
#include "QuenbyApp/common/SettingsSaveChain.h"
#include "QuenbyCore/capture/AmbrelRuntime.h"
#include "QuenbyCore/capture/AutomaticWorkAvailability.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::app {

// What the controller asks of the application model. Called on the main thread.
class MemoryControllerHost {
public:
    virtual ~MemoryControllerHost() = default;
    virtual bool isPreparingForTermination() const = 0;
    virtual void setErrorMessage(std::optional<std::string> message) = 0;
    virtual void recordDiagnosticIssue(const std::string& category, const std::string& summary,
                                       const std::string& detail, AmbrelDiagnosticIssue::Impact impact) = 0;
    // Any published memory value changed.
    virtual void memoryStateDidChange() = 0;
};

// Main-thread object: every function must be called on the main executor, and
// every `done` runs there. Blocking engine calls run as jobs of `jobs` and post
// their results back. Destruction asks the job in flight to stop and cancels
// the timer and the retry; results arriving afterwards are dropped. The owner
// of `jobs` waits for the jobs before the engine goes.
class MemoryController {
public:
    using Done = std::function<void()>;

    static constexpr int64_t kPreviewLimit = 400;
    static constexpr int64_t kTenMinuteWindowsPerPass = 3;
    static constexpr double kTimerInterval = 60;
    // Delay after 1, 2, 3 and 4 or more consecutive failures.
    static constexpr double kRetryDelays[4] = {30, 60, 120, 300};
    static constexpr const char* kNotReadyMessage = "请先完成所选模型服务的登录、内容授权与连接验证。";

    // All references must outlive the controller.
    MemoryController(MemoryControllerHost& host, AgentController& agents, MemoryEngine& engine,
                     AmbrelRuntime& runtime, const AutomaticWorkAvailability& availability, SettingsSaveChain& saves,
                     Scheduler& main, BackgroundJobs& jobs);
    ~MemoryController();
    MemoryController(const MemoryController&) = delete;
    MemoryController& operator=(const MemoryController&) = delete;

    // ---- Published state ----
    // Newest window first; 6-hour before 10-minute at equal starts.
    const std::vector<MemoryPreview>& memories() const { return memories_; }
    // True from construction until the first load of the list ends.
    bool isMemoriesLoading() const { return isMemoriesLoading_; }
    const std::optional<HistoryAnswer>& historyAnswer() const { return historyAnswer_; }

    // ---- Back-off and timer state (read by the status views and tests) ----
    const std::optional<Timestamp>& automaticSummaryRetryAt() const { return retryAt_; }
    int consecutiveAutomaticSummaryFailures() const { return failures_; }
    bool hasAutomaticSummaryTimer() const { return timer_.has_value(); }
    bool hasAutomaticSummaryRetryTask() const { return retryTask_.has_value(); }

    // ---- Memories list, summarize now, questions ----
    // Reloads the newest 400 previews; a failure goes to errorMessage and keeps the list.
    void refreshMemories(Done done);
    // Makes the memory of the latest completed window now: 6 hours when
    // `minutes` > 359, else 10 minutes. With `automatic` it only runs the
    // automatic pass. Ignored while quitting or while an agent job runs.
    void summarizeRecent(int minutes, bool automatic, Done done);
    // summarizeRecent by hand, telling `done` what it came to: a failure (and
    // a model that is not ready) also goes to errorMessage; a window with
    // nothing to summarise is no failure.
    void summarizeNow(int minutes, ManualSummaryDone done);
    // Puts a memory's preview into the list, replacing the same id or window.
    void insertOrReplaceMemory(const MemoryResource& memory);
    // Answers a question over the history; a blank question does nothing and a
    // failure keeps the previous answer.
    void askHistory(const std::string& question, Done done);
    // Deletes every memory. On success empties the list, drops the answer,
    // clears the pass's three completion marks and saves the agent settings;
    // a failure goes to errorMessage (a failed deletion changes nothing).
    void clearMemories(Done done);
    // Drops the shown answer (the model destination changed, history cleared).
    void clearHistoryAnswer();
    // Asks the agent job in flight (pass, summary or question) to stop; it ends
    // as a stopped job (nothing recorded, no retry). Does not wait.
    void stopAgentJob();

    // ---- The automatic pass ----
    // Runs one pass when every gate holds; never fails to the caller.
    void runAutomaticSummaryIfDue(Done done);
    // Rebuilds the 60-second timer from scratch under the current conditions.
    void configureAutomaticSummaryTimer();
    // Replaces the retry task by one that matches the retry time.
    void armAutomaticSummaryRetry();
    // Counts one failure, sets the retry time from the back-off table and arms it.
    void scheduleAutomaticSummaryRetry();
    // Resets the back-off.
    void clearAutomaticSummaryRetry();
    // Turns one failure of automatic memory work into an issue; a local agent
    // whose sign-in or permission must be renewed is marked not ready.
    void recordAutomaticMemoryFailure(const std::string& description, const std::string& summary);

private:
    struct Pass;
    enum class OutcomeKind { ok, noEvents, noChildMemories, stopped, failed };
    template <class R>
    struct Outcome {
        std::optional<R> value;
        OutcomeKind kind = OutcomeKind::ok;
        std::string description;
    };

    // Runs `work` as a memory job; `then` gets its classified outcome on the main thread.
    template <class R>
    void offMain(const char* name, std::function<R(std::stop_token)> work, std::stop_token stop,
                 std::function<void(Outcome<R>)> then);
    template <class R>
    static void classify(const std::exception_ptr& error, bool stopRequested, Outcome<R>& outcome);
    // Summarises `window` as a memory job: a 6-hour rollup or a 10-minute memory.
    void summarizeOffMain(const char* name, MemoryGranularity granularity, const MemoryWindow& window, bool force,
                          BackgroundWorkPolicy policy, std::stop_token stop,
                          std::function<void(Outcome<MemoryResource>)> then);
    // Starts a job the user asked for; when the agent is not ready, says so,
    // calls `done` and returns false.
    bool beginManualJob(const Done& done);
    // Lists a memory an automatic pass made, and says so.
    void keepPassMemory(const MemoryResource& memory, const std::string& operation, const char* logLine);
    Timestamp now() const { return main_.clock().now(); }
    void changed() { host_.memoryStateDidChange(); }
    bool shouldContinue(const Pass& pass) const;

    // The pass's stages, in order: find the 10-minute windows without a memory,
    // summarise up to three of them and save how far that got, roll up one
    // 6-hour window and save, then repair one stale 6-hour memory.
    void passLoadMissingWindows(std::shared_ptr<Pass> pass);
    void passNextTenMinuteWindow(std::shared_ptr<Pass> pass);
    void passCloseTenMinuteWindows(std::shared_ptr<Pass> pass);
    void passRollUpSixHours(std::shared_ptr<Pass> pass);
    void passCloseSixHourRollup(std::shared_ptr<Pass> pass);
    void passRepairStaleSixHours(std::shared_ptr<Pass> pass);
    void passRepairFailed(std::shared_ptr<Pass> pass, const std::string& description);
    void passFinish(std::shared_ptr<Pass> pass);
    // Saves the settings (a failure is ignored), then reloads the list.
    void saveSettingsAndReload(std::shared_ptr<Pass> pass, Done then);
    void startTimer();

    MemoryControllerHost& host_;
    AgentController& agents_;
    MemoryEngine& engine_;
    AmbrelRuntime& runtime_;
    const AutomaticWorkAvailability& availability_;
    SettingsSaveChain& saves_;
    Scheduler& main_;
    OwnedJobs jobs_;

    std::vector<MemoryPreview> memories_;
    bool isMemoriesLoading_ = true;
    std::optional<HistoryAnswer> historyAnswer_;

    std::optional<TaskId> timer_;
    uint64_t timerGeneration_ = 0;
    std::optional<TaskId> retryTask_;
    std::optional<Timestamp> retryAt_;
    int failures_ = 0;
    // The stop source of the agent job in flight (pass, summary or question).
    std::optional<std::stop_source> jobStop_;
};

}  // namespace quenby::app
