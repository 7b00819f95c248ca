#pragma once

// Signing an agent program in and out from the application, and installing
// one: the scripts run in the user's terminal, and background watches notice
// the outcome and complete the connection by themselves. The sign-in watch
// polls every 3 s (at most 240 times) until inspection or its own automatic
// connection test (at most one per 30 s) finds the agent ready; the
// installation watch checks the script's outcome marker every second (at most
// 1200 times), ends once the script's terminal is gone, and hands a finished
// installation to the sign-in watch.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "QuenbyApp/agents/AgentController.h"
#include "QuenbyApp/agents/AgentTerminalFlows.h"
#include "QuenbyApp/common/OwnedJobs.h"

namespace quenby::app {

// Whether the agent's program was found: a sign-in runs the program, so none
// is offered or started without it.
bool agentProgramPresent(const LocalAgentConfiguration& agent);
// Why a sign-in was refused for a program that is not installed.
std::string agentProgramMissingMessage(const std::string& displayName);

// What the flows ask of the application model. Called on the main thread.
class AgentLoginFlowsHost {
public:
    virtual ~AgentLoginFlowsHost() = default;
    virtual bool isPreparingForTermination() const = 0;
    virtual void setErrorMessage(std::optional<std::string> message) = 0;
    virtual void setRuntimeEnabled(bool enabled) = 0;
    virtual void configureAutomaticSummaryTimer() = 0;
    // One automatic memory pass when due; `done` runs when it has ended.
    virtual void runAutomaticSummaryIfDue(std::function<void()> done) = 0;
    virtual void recordDiagnosticIssue(const std::string& category, const std::string& summary,
                                       const std::string& detail, AmbrelDiagnosticIssue::Impact impact) = 0;
    // A published value of the flows changed.
    virtual void loginFlowsDidChange() = 0;
};

// Main-thread object, like AgentController, whose published state and
// operations it uses. Inspections, sign-outs and marker reads run as jobs of
// `jobs`; the watches' waits are timers of `main`.
class AgentLoginFlows {
public:
    static constexpr double kLoginPollInterval = 3;
    static constexpr int kLoginAttempts = 240;
    static constexpr double kAutomaticTestSpacing = 30;
    static constexpr double kInstallationPollInterval = 1;
    static constexpr int kInstallationAttempts = 1200;

    AgentLoginFlows(AgentLoginFlowsHost& host, AgentController& agents, const AgentToolkit& toolkit,
                    AgentTerminalFlows& terminal, AmbrelRuntime& runtime, Scheduler& main, BackgroundJobs& jobs);
    // Cancels every watch.
    ~AgentLoginFlows();
    AgentLoginFlows(const AgentLoginFlows&) = delete;
    AgentLoginFlows& operator=(const AgentLoginFlows&) = delete;

    // Agents whose sign-in watch runs (shown as being connected).
    const std::set<std::string>& agentLoginRecoveryIDs() const { return loginRecoveryIDs_; }
    // Agents whose installation script is open (shown as installing).
    const std::set<std::string>& installingAgentIDs() const { return installingIDs_; }

    // Opens the sign-in of `optionID` in the terminal and starts the watch.
    // An unknown agent does nothing; a missing program is refused with a
    // message; a failure to open is recorded and shown.
    void startAgentLogin(const std::string& agentID, const std::string& optionID);
    // Runs the program's sign-out command; does nothing while quitting, while
    // an agent job runs, or for an unknown agent. `done` runs on the main thread.
    void logoutAgent(const std::string& agentID, std::function<void()> done = [] {});
    // Opens the installation script in the terminal and watches its outcome.
    // Ignored for an unknown agent, a kind that cannot be installed, or an
    // installation already running for the agent.
    void startAgentInstallation(const std::string& agentID);
    // (Re)starts the sign-in watch: a running one for the agent is replaced.
    void watchAgentLoginCompletion(const std::string& agentID);

    // The marker's outcome as the user reads it; none for an unknown code.
    static std::optional<std::string> installationOutcomeMessage(const std::string& trimmedOutcome);

private:
    struct LoginWatch {
        uint64_t generation = 0;
        int attempt = 1;
        std::optional<Timestamp> lastAutomaticTestAt;
        std::optional<TaskId> timer;
    };
    struct InstallationWatch {
        uint64_t generation = 0;
        int attempt = 1;
        AgentInstallationLaunch launch;
        std::optional<TaskId> timer;
    };

    const LocalAgentConfiguration* agent(const std::string& id) const;
    LoginWatch* loginWatch(const std::string& id, uint64_t generation);
    void scheduleLoginAttempt(const std::string& id, uint64_t generation);
    void runLoginAttempt(const std::string& id, uint64_t generation);
    void afterInspection(const std::string& id, uint64_t generation, const AgentConnectionStatus& inspected);
    void finishLoginAttempt(const std::string& id, uint64_t generation);
    void endLoginWatch(const std::string& id, uint64_t generation);

    InstallationWatch* installationWatch(const std::string& id, uint64_t generation);
    void runInstallationAttempt(const std::string& id, uint64_t generation);
    void endInstallationWatch(const std::string& id, uint64_t generation,
                              std::function<void(AgentLoginFlows&)> afterRefresh);

    void changed() { host_.loginFlowsDidChange(); }
    Timestamp now() const { return main_.clock().now(); }
    // Posts `f` to the main executor after `seconds` unless the flows are gone.
    TaskId after(double seconds, std::function<void(AgentLoginFlows&)> f);

    AgentLoginFlowsHost& host_;
    AgentController& agents_;
    const AgentToolkit& toolkit_;
    AgentTerminalFlows& terminal_;
    AmbrelRuntime& runtime_;
    Scheduler& main_;
    OwnedJobs jobs_;
    uint64_t nextGeneration_ = 1;

    std::set<std::string> loginRecoveryIDs_;
    std::set<std::string> installingIDs_;
    std::map<std::string, LoginWatch> loginWatches_;
    std::map<std::string, InstallationWatch> installationWatches_;
};

}  // namespace quenby::app
