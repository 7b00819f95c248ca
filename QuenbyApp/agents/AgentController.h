#pragma once

// The application's side of the agent connections: the saved agent settings
// and every write of them, the choice of the memory agent and the consent that
// follows it, inspection, the live connection test and readiness recovery.
// One agent job at a time, marked by isAgentWorking/activeAgentOperationID.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "QuenbyApp/agents/AgentReadiness.h"
#include "QuenbyApp/agents/AgentToolkit.h"
#include "QuenbyApp/common/BackgroundJobs.h"
#include "QuenbyApp/common/AmbrelDiagnosticIssue.h"
#include "QuenbyApp/common/CloudAccountAccess.h"
#include "QuenbyApp/common/OwnedJobs.h"
#include "QuenbyApp/common/SettingsSaveChain.h"
#include "QuenbyCore/agents/AgentBindingSettingsStore.h"
#include "QuenbyCore/capture/AmbrelRuntime.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::app {

// What the controller asks of the application model. Called on the main thread.
class AgentControllerHost {
public:
    virtual ~AgentControllerHost() = default;
    virtual bool isPreparingForTermination() const = 0;
    virtual bool runtimeEnabled() const = 0;
    virtual void setErrorMessage(std::optional<std::string> message) = 0;
    virtual void refreshModelAuthorization() = 0;
    virtual void setRuntimeEnabled(bool enabled) = 0;
    virtual void configureAutomaticSummaryTimer() = 0;
    // Starts one automatic memory pass without awaiting it.
    virtual void startAutomaticSummaryPass() = 0;
    virtual void recordDiagnosticIssue(const std::string& category, const std::string& summary,
                                       const std::string& detail, AmbrelDiagnosticIssue::Impact impact) = 0;
    // Any published agent value changed.
    virtual void agentStateDidChange() = 0;
};

// Main-thread object: every function must be called on the main executor, and
// every `done` runs there. Blocking work (store, discovery, inspections, tests)
// runs as jobs of `jobs`, whose owner waits for them before the toolkit and
// the store go; a job that throws is recorded as an "agent" issue.
class AgentController {
public:
    using Done = std::function<void()>;
    // The summary of the issue recorded when discovery or an inspection throws.
    static constexpr const char* kJobFailedSummary = "Agent 后台检查失败";

    static constexpr double kCloudRefreshInterval = 300;
    static constexpr const char* kSettingsFile = "agent-bindings.json";

    // `cloud` may be null: then the execution mode is local and the account
    // counts as loaded. All references must outlive the controller.
    AgentController(AgentControllerHost& host, AgentBindingSettingsStore& store, const AgentToolkit& toolkit,
                    AmbrelRuntime& runtime, CloudAccountAccess* cloud, SettingsSaveChain& saves, Scheduler& main,
                    BackgroundJobs& jobs);
    ~AgentController();
    AgentController(const AgentController&) = delete;
    AgentController& operator=(const AgentController&) = delete;

    // ---- Published state ----
    const AgentBindingSettings& agentSettings() const { return settings_; }
    const AgentStatusTable& agentConnectionStatuses() const { return statuses_; }
    bool isAgentWorking() const { return isAgentWorking_; }
    const std::optional<std::string>& activeAgentOperationID() const { return activeOperationID_; }
    const std::optional<std::string>& agentOperationMessage() const { return operationMessage_; }

    // ---- Gates ----
    CloudGateState cloudState() const;
    bool isCloudMode() const { return cloudState().isCloudMode(); }
    bool modelContentAuthorized() const;
    bool selectedModelConnectionIsReady() const;
    bool selectedAgentConnectionIsReady() const;
    std::optional<std::string> selectedModelDestinationID() const;
    AgentConnectionStatus connectionStatus(const LocalAgentConfiguration& agent) const;
    std::optional<std::string> agentInteractionLockHint() const;

    // ---- Selection and consent ----
    // Chooses the memory agent: only a ready one; consent does not carry over.
    void setSelectedAgentID(const std::string& id);
    // The content-sharing switch for the local agent; off in local mode also
    // switches the runtime off.
    void setAllowObservedContent(bool allowed);
    // Loads, folds in the discovered agents, drops consent the user did not
    // give for the resulting selection, and saves.
    void loadAgentBindings(Done done);
    // Chains a save of the settings as they are now (not while quitting).
    void persistAgentSettings();
    // Sets or clears one agent's verification date; does not save.
    void updateLastVerifiedAt(std::optional<Timestamp> date, const std::string& id);
    // Changes the published settings in place (the memory pass's progress
    // dates); does not save.
    void updateSettings(const std::function<void(AgentBindingSettings&)>& change);

    // ---- The one agent job (memory and history jobs: no operation id) ----
    // Takes the marker and answers true, or answers false when a job holds it.
    bool beginAgentJob();
    // Releases the marker taken by beginAgentJob.
    void endAgentJob();
    // The marker of an operation on one agent (a sign-out): as beginAgentJob,
    // with `id` as the active operation; endAgentOperation releases both.
    bool beginAgentOperation(const std::string& id);
    void endAgentOperation();
    void setAgentOperationMessage(std::optional<std::string> message);
    // Stores the status shown and decided on for one agent.
    void setConnectionStatus(const std::string& id, const AgentConnectionStatus& status);

    // ---- Inspection ----
    void refreshAgentConnections(Done done);
    void refreshAgentConnection(const std::string& id, Done done);
    AgentConnectionStatus applyInspectedAgentStatus(const AgentConnectionStatus& inspected, const std::string& id);

    // ---- Connection test and recovery ----
    void verifyAgent(const std::string& id, bool automaticRecovery, Done done);
    void recoverSelectedAgentReadinessIfNeeded(bool force, Done done);
    // Asks the running connection test or inspection to stop (its agent
    // process ends); it then ends without changing the agent's stored state.
    // Does not wait.
    void stopAgentJob();

    // The prompt of the connection test.
    static std::string connectionTestPrompt();

private:
    void rediscover(Done then);
    void finishVerification(const std::string& id, bool automaticRecovery, std::optional<Uuid> operation,
                            const JobOutcome<LocalAgentResponse>& outcome, Done done);
    // Applies what an inspection job produced; none when it was stopped.
    std::optional<AgentConnectionStatus> applyInspectionOutcome(const JobOutcome<AgentConnectionStatus>& outcome,
                                                                const std::string& id);
    const LocalAgentConfiguration* agent(const std::string& id) const;
    Timestamp now() const { return main_.clock().now(); }
    void changed() { host_.agentStateDidChange(); }
    // Runs `work` as an agent job, then `then` with its outcome on the main
    // thread, unless the controller is gone by then. stopAgentJob() stops it.
    template <class R>
    void offMain(const char* name, std::function<R(std::stop_token)> work, std::function<void(JobOutcome<R>)> then);
    // Records a job that threw where nothing was expected to.
    void recordJobFailure(const std::string& description);

    AgentControllerHost& host_;
    AgentBindingSettingsStore& store_;
    const AgentToolkit& toolkit_;
    AmbrelRuntime& runtime_;
    CloudAccountAccess* cloud_;
    SettingsSaveChain& saves_;
    Scheduler& main_;
    std::stop_source agentJobStop_;
    OwnedJobs jobs_;

    AgentBindingSettings settings_;
    AgentStatusTable statuses_;
    bool isAgentWorking_ = false;
    bool settingsLoaded_ = false;  // start-up has read the saved settings
    std::optional<std::string> activeOperationID_;
    std::optional<std::string> operationMessage_;
    std::optional<Timestamp> lastCloudRefreshAt_;
    std::optional<Timestamp> lastAutomaticAgentRecoveryAttemptAt_;
};

}  // namespace quenby::app
