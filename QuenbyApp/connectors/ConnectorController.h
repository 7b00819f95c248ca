#pragma once

// The application's one owner of the Tidewell connector: it publishes the
// stored connector state to the views, runs at most one connector job at a
// time (connecting an account, or synchronising events and tasks) and tries
// an automatic sync after its first read, every 600 seconds and when the
// runtime switch comes back on.
//
// Plain C++ on the main executor, like the other controllers. The suite
// client and the browser wait run as background jobs; the state file and the
// secret-store item are touched only on the serial writer, in the order the
// main thread asked, and each successful write or read is published on the
// main thread in that order, so the published state always equals the file
// after the last successful write. Each job resumes on the main thread, where
// its identity is compared with the current one: a cancelled or replaced job
// changes nothing more.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyApp/common/BackgroundJobs.h"
#include "QuenbyApp/common/OwnedJobs.h"
#include "QuenbyApp/connectors/ConnectorControllerServices.h"
#include "QuenbyCore/connectors/ConnectorPublishedState.h"
#include "QuenbyCore/connectors/ConnectorState.h"
#include "QuenbyCore/connectors/ConnectorStore.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby::app {

// What the controller publishes; the views draw it.
struct ConnectorControllerState {
    // The last state read from or written to the state file.
    ConnectorState state;
    // The Chinese text of the running job; present exactly while a job runs.
    std::optional<std::string> operation;
    // The last failure to show.
    std::optional<std::string> errorMessage;
    // The state file has been read successfully.
    bool isLoaded = false;
    // The runtime switch is off.
    bool isPaused = false;
};

// The rows of the one-line status, in the order they are tried.
enum class ConnectorStatus {
    working,               // a job runs: its operation text
    unreadable,            // "读取失败"
    notConnected,          // "未连接"
    needsReauthorization,  // "需要重新授权"
    failed,                // "同步待恢复"
    noSnapshot,            // "请选择同步范围"
    paused,                // "自动同步已暂停"
    outdated,              // "内容待更新": snapshot older than 1,800 seconds
    connected,             // "已连接"
};

// The first row that applies at `now`.
ConnectorStatus connectorStatus(const ConnectorControllerState& published, Timestamp now);
// Its text (the operation's own text for `working`).
std::string connectorStatusTitle(const ConnectorControllerState& published, Timestamp now);

// The user's actions on the connector. Each returns at once and reports only
// through the published state; none throws. Main thread only.
class ConnectorActions {
public:
    virtual ~ConnectorActions() = default;
    // Re-reads the state file. No job is touched.
    virtual void reload() = 0;
    // A sync; `automatic` false for the user's own and the follow-ups of a
    // connect or a selection change.
    virtual void refresh(bool automatic) = 0;
    // Connects through the browser with the enterprise application's App ID
    // and App Secret as typed, reading calendars and/or tasks. False when the
    // input was refused (errorMessage says what is wrong) or a job runs: the
    // typed values were not taken.
    virtual bool connect(const std::string& appID, const std::string& secret, bool readCalendars,
                         bool readTasks) = 0;
    // Saves the calendars and tasks flag to read and the agent allowed to
    // receive them in prompts (none: no agent).
    virtual void saveSelection(const ConnectorSelection& selection, const std::optional<std::string>& agentID) = 0;
    // Abandons the running job silently.
    virtual void cancel() = 0;
    // Forgets the account and its credentials; repeating it retries the cleanup.
    virtual void disconnect() = 0;
};

struct ConnectorControllerDependencies {
    // The connector folder ("connectors" of the data root).
    std::filesystem::path rootPath;
    std::shared_ptr<TidewellSuiteAccess> client;
    std::shared_ptr<ConnectorCredentialAccess> credentials;
    TidewellAuthorizerFactory makeAuthorizer;
    std::shared_ptr<ConnectorRuntimeAccess> runtime;
    Scheduler& main;
    // Serial: the state file's and the secret store's calls run here, in order.
    Scheduler& writer;
    // The client's calls and the browser wait.
    BackgroundJobs& jobs;
    // Where the runtime's change notification arrives.
    NotificationCenter& center = NotificationCenter::shared();
    // Kept equal to the published state for readers on other threads; may be null.
    std::shared_ptr<ConnectorPublishedState> mirror;
};

// Main-thread object. The schedulers, the jobs and the center must outlive it;
// work still queued on the writer or running as a job when it goes holds its
// own references and publishes nothing.
class ConnectorController final : public ConnectorActions {
public:
    static constexpr double kAutomaticPeriodSeconds = 600;
    static constexpr double kLeastAttemptAgeSeconds = 600;
    static constexpr double kRefreshMarginSeconds = 120;
    static constexpr double kSnapshotAgeSeconds = 1800;
    static constexpr size_t kMaximumCalendars = 10;
    static constexpr const char* kAppIDPrefix = "cli_";
    static constexpr const char* kOfflineScope = "offline_access";

    static constexpr const char* kWaitingOperation = "等待Tidewell授权";
    static constexpr const char* kConfirmingOperation = "正在确认账号";
    static constexpr const char* kSyncingOperation = "正在同步";

    static constexpr const char* kUnreadableMessage = "连接器记录无法读取，已有内容未被覆盖。请检查本地存储后重试。";
    static constexpr const char* kIncompleteInputMessage =
        "请填写企业应用的 App ID 和 App Secret，并选择要读取的内容。";
    static constexpr const char* kAppIDPrefixMessage = "App ID 应以“cli_”开头，请核对企业自建应用的 App ID。";
    static constexpr const char* kPartialGrantMessage = "Tidewell未授予全部所选权限，请检查企业应用权限后重新连接。";
    static constexpr const char* kUnavailableMessage = "连接暂不可用，请检查网络后重试。";
    static constexpr const char* kFailureNotSavedSuffix = " 同步状态也未能保存，请检查本地存储。";
    static constexpr const char* kSelectionRefusedMessage = "同步范围不可用，请重新检查所选日历和任务权限。";
    static constexpr const char* kSelectionNotSavedMessage = "同步范围未能保存，请检查本地存储后重试。";
    static constexpr const char* kDisconnectNotSavedMessage = "未能保存断开状态，请检查本地存储后重试。";
    static constexpr const char* kCredentialCleanupMessage =
        "已停止连接并清除本地内容，但钥匙串凭据清理失败，请解锁后再次清理。";

    // Reads the state file (on the writer), observes the runtime, schedules the
    // 600-second timer and, once the first read is in, tries an automatic sync.
    explicit ConnectorController(ConnectorControllerDependencies deps);
    // Stops the running job, the timer and the observation.
    ~ConnectorController() override;
    ConnectorController(const ConnectorController&) = delete;
    ConnectorController& operator=(const ConnectorController&) = delete;

    // ---- Published state ----
    const ConnectorControllerState& published() const { return published_; }
    const ConnectorState& state() const { return published_.state; }
    const std::optional<std::string>& operation() const { return published_.operation; }
    const std::optional<std::string>& errorMessage() const { return published_.errorMessage; }
    bool isLoaded() const { return published_.isLoaded; }
    bool isPaused() const { return published_.isPaused; }
    bool isBusy() const { return published_.operation.has_value(); }
    // The one-line status now (the main clock).
    ConnectorStatus status() const;
    std::string statusTitle() const;
    const std::filesystem::path& rootPath() const { return deps_.rootPath; }
    // The first read has come back (successfully or not).
    bool hasFinishedFirstRead() const { return hasFinishedFirstRead_; }

    // `observer` runs on the main thread after any published value changed.
    uint64_t addChangeObserver(std::function<void()> observer);
    void removeChangeObserver(uint64_t token);

    // ---- Actions ----
    void reload() override;
    void refresh(bool automatic) override;
    bool connect(const std::string& appID, const std::string& secret, bool readCalendars, bool readTasks) override;
    void saveSelection(const ConnectorSelection& selection, const std::optional<std::string>& agentID) override;
    void cancel() override;
    void disconnect() override;

private:
    struct SyncJob;
    struct ConnectJob;
    struct CommitClaim;

    // What a writer task wrote or read, for the mirror.
    struct WriterResult {
        std::optional<ConnectorState> written;  // the file now holds it
        bool unreadable = false;                // a read failed
    };

    Timestamp now() const;
    void changed();
    // The current job's identity is still `id` and the world still allows it;
    // throws ConnectorError::staleOperation or ConnectorJobCancelled otherwise.
    void check(const Uuid& id) const;
    void finish(const Uuid& id);
    // Shows (and, for a sync, records) a job's failure while `id` is current,
    // then runs `done`. A cancellation is dropped.
    void report(std::exception_ptr error, const Uuid& id, bool persistFailure, std::function<void()> done);
    // Publishes a state the file now holds.
    void publishState(const ConnectorState& state);
    void onRuntimeChanged();
    void scheduleTimer();

    // `work` runs on the writer; `then` on the main thread with what it threw
    // (null on success), unless the controller has gone.
    void onWriter(std::function<void(WriterResult&)> work, std::function<void(std::exception_ptr)> then);
    // Saves `state` on the writer and, on success, publishes it before `then`.
    void saveState(ConnectorState state, std::function<void(std::exception_ptr)> then);
    // `work` runs as a job under the current job's stop token; a stopped
    // job's failure arrives as ConnectorJobCancelled.
    template <class R>
    void onJob(const char* name, std::function<R(std::stop_token)> work, std::function<void(JobOutcome<R>)> then);

    // The sync's steps, each on the main thread.
    void startSync(const Uuid& id, bool automatic, const Uuid& revision);
    void syncAfterAttemptSaved(std::shared_ptr<SyncJob> job);
    void syncWithCredentials(std::shared_ptr<SyncJob> job);
    void syncRead(std::shared_ptr<SyncJob> job);
    void endSync(std::shared_ptr<SyncJob> job, std::exception_ptr error);
    // The connect's steps.
    void startConnect(std::shared_ptr<ConnectJob> job);
    void connectConfirm(std::shared_ptr<ConnectJob> job, TidewellAuthorizationCode code);
    void connectCommit(std::shared_ptr<ConnectJob> job);
    void endConnect(std::shared_ptr<ConnectJob> job, std::exception_ptr error);

    ConnectorControllerDependencies deps_;
    ConnectorStore store_;
    OwnedJobs jobs_;

    ConnectorControllerState published_;
    bool hasFinishedFirstRead_ = false;
    // While set, changes are told once afterwards.
    bool holdingChanges_ = false;
    bool changePending_ = false;

    // The running job: its identity, its stop source and whether it is automatic.
    Uuid jobID_ = Uuid::random();
    std::optional<std::stop_source> jobStop_;
    bool automaticJob_ = false;
    // The running connect's commit, which a cancel voids until it has begun.
    std::shared_ptr<CommitClaim> connectClaim_;
    // Selection and disconnection saves not yet back: no job starts meanwhile.
    int pendingWrites_ = 0;
    // The runtime operations of syncs that have not ended.
    std::set<Uuid> openOperations_;

    std::optional<TaskId> timer_;
    NotificationCenter::Subscription runtimeObserver_;
    uint64_t nextObserverToken_ = 1;
    std::vector<std::pair<uint64_t, std::function<void()>>> observers_;
};

}  // namespace quenby::app
