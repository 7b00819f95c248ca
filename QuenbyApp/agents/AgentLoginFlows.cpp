#include "QuenbyApp/agents/AgentLoginFlows.h"

#include <exception>
#include <fstream>
#include <sstream>
#include <system_error>

#include <cerrno>
#include <csignal>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyCore/agents/LocalAgentAuthentication.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

using Impact = AmbrelDiagnosticIssue::Impact;
using State = AgentConnectionState;

namespace {

constexpr const char* kLoginOpenedDetail = "官方登录流程已在终端打开。完成后回到Ambrel，点击“完成连接”。";
constexpr const char* kLoginGaveUp = "没有检测到登录完成；完成登录后可在 Agent 页面重试。";
constexpr const char* kInstallationOpenedDetail = "官方安装与登录流程已在终端打开，完成后会自动重新检查。";
constexpr const char* kInstallationGaveUp = "安装流程仍未结束，可查看终端后手动重新检查。";
constexpr const char* kLoginScriptUnwritable = "无法写入登录脚本，登录流程没有打开；请检查数据文件夹的空间和权限后重试。";
constexpr const char* kInstallationScriptUnwritable =
    "无法写入安装脚本，安装流程没有打开；请检查数据文件夹的空间和权限后重试。";
constexpr const char* kInstallationClosed = "安装终端已关闭，安装没有完成；可以再次安装或查看官方安装说明。";

// The script's outcome, when it has left one: read, trimmed and deleted. An
// unreadable marker counts as empty text.
std::optional<std::string> takeOutcome(const std::filesystem::path& marker) {
    std::error_code error;
    if (!std::filesystem::exists(marker, error)) return std::nullopt;
    std::string text;
    if (std::ifstream in{marker, std::ios::binary}) {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        text = bytes.str();
    }
    std::filesystem::remove(marker, error);
    return std::string(text::trimmedASCII(text));
}

// Whether the script's shell, whose id it left in `processFile`, has ended:
// its terminal was closed or it finished. False while no id is there yet.
bool scriptEnded(const std::filesystem::path& processFile) {
    std::ifstream in{processFile};
    long pid = 0;
    if (!(in >> pid) || pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

struct InstallationCheck {
    bool scriptEnded = false;
    std::optional<std::string> outcome;
};

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

AgentLoginFlows::AgentLoginFlows(AgentLoginFlowsHost& host, AgentController& agents, const AgentToolkit& toolkit,
                                 AgentTerminalFlows& terminal, AmbrelRuntime& runtime, Scheduler& main,
                                 BackgroundJobs& jobs)
    : host_(host),
      agents_(agents),
      toolkit_(toolkit),
      terminal_(terminal),
      runtime_(runtime),
      main_(main),
      jobs_(jobs, main, "agent") {}

AgentLoginFlows::~AgentLoginFlows() {
    jobs_.retire();
    for (const auto& [id, watch] : loginWatches_)
        if (watch.timer) main_.cancel(*watch.timer);
    for (const auto& [id, watch] : installationWatches_)
        if (watch.timer) main_.cancel(*watch.timer);
}

TaskId AgentLoginFlows::after(double seconds, std::function<void(AgentLoginFlows&)> f) {
    OwnerGuard::Token alive = jobs_.guard();
    return main_.postAfter(
        seconds,
        [this, alive, f = std::move(f)] {
            if (OwnerGuard::alive(alive)) f(*this);
        },
        TimerClock::wall);
}

const LocalAgentConfiguration* AgentLoginFlows::agent(const std::string& id) const {
    for (const auto& a : agents_.agentSettings().agents)
        if (a.id == id) return &a;
    return nullptr;
}

bool agentProgramPresent(const LocalAgentConfiguration& agent) {
    return agent.isAvailable && !agent.executablePath.empty();
}

std::string agentProgramMissingMessage(const std::string& displayName) {
    return "没有找到 " + displayName + " 程序，无法登录；请先安装它。";
}

// ---- Sign-in ----

void AgentLoginFlows::startAgentLogin(const std::string& agentID, const std::string& optionID) {
    const LocalAgentConfiguration* found = agent(agentID);
    if (!found) return;
    // The script would run an empty or missing program: refused with a message.
    if (!agentProgramPresent(*found)) {
        host_.setErrorMessage(agentProgramMissingMessage(found->displayName));
        return;
    }
    try {
        terminal_.openLogin(*found, optionID);
    } catch (const LocalAgentError& e) {
        host_.recordDiagnosticIssue("agent", "Agent 登录流程启动失败", e.what(), Impact::needsAttention);
        host_.setErrorMessage(e.description());
        return;
    } catch (const std::exception& e) {
        // A file error's own text is the system's, in English: the diagnostic keeps it.
        host_.recordDiagnosticIssue("agent", "Agent 登录流程启动失败", e.what(), Impact::needsAttention);
        host_.setErrorMessage(std::string(kLoginScriptUnwritable));
        return;
    }
    const std::string name = found->displayName;
    agents_.setConnectionStatus(agentID, AgentConnectionStatus{State::needsVerification, kLoginOpenedDetail, now(),
                                                               std::nullopt, std::nullopt});
    agents_.setAgentOperationMessage("已在终端打开 " + name + " 登录。");
    watchAgentLoginCompletion(agentID);
}

void AgentLoginFlows::watchAgentLoginCompletion(const std::string& agentID) {
    if (auto it = loginWatches_.find(agentID); it != loginWatches_.end() && it->second.timer)
        main_.cancel(*it->second.timer);
    LoginWatch watch;
    watch.generation = nextGeneration_++;
    const uint64_t generation = watch.generation;
    loginWatches_[agentID] = watch;
    loginRecoveryIDs_.insert(agentID);
    changed();
    scheduleLoginAttempt(agentID, generation);
}

AgentLoginFlows::LoginWatch* AgentLoginFlows::loginWatch(const std::string& id, uint64_t generation) {
    auto it = loginWatches_.find(id);
    return it != loginWatches_.end() && it->second.generation == generation ? &it->second : nullptr;
}

void AgentLoginFlows::scheduleLoginAttempt(const std::string& id, uint64_t generation) {
    LoginWatch* watch = loginWatch(id, generation);
    if (!watch) return;
    watch->timer = after(kLoginPollInterval, [id, generation](AgentLoginFlows& self) {
        if (LoginWatch* w = self.loginWatch(id, generation)) w->timer.reset();
        self.runLoginAttempt(id, generation);
    });
}

void AgentLoginFlows::runLoginAttempt(const std::string& id, uint64_t generation) {
    if (!loginWatch(id, generation)) return;
    const LocalAgentConfiguration* found = agent(id);
    // While another agent job runs, or once the agent is gone, the attempt only counts.
    if (agents_.isAgentWorking() || !found) {
        finishLoginAttempt(id, generation);
        return;
    }
    const AgentToolkit* toolkit = &toolkit_;
    const Clock* clock = &main_.clock();
    jobs_.run<AgentConnectionStatus>(
        "inspect agent after sign-in",
        [toolkit, clock, a = *found](std::stop_token stop) { return toolkit->inspect(a, clock->now(), stop); },
        [this, id, generation](JobOutcome<AgentConnectionStatus> outcome) {
            if (!loginWatch(id, generation)) return;
            if (outcome.value)
                afterInspection(id, generation, *outcome.value);
            else if (outcome.stopRequested)
                finishLoginAttempt(id, generation);
            else
                afterInspection(id, generation,
                                LocalAgentAuthentication::classifyFailure(outcome.errorDescription, now()));
        });
}

void AgentLoginFlows::afterInspection(const std::string& id, uint64_t generation,
                                      const AgentConnectionStatus& inspected) {
    const LocalAgentConfiguration* found = agent(id);
    if (!found) {
        finishLoginAttempt(id, generation);
        return;
    }
    const std::string name = found->displayName;
    const AgentConnectionStatus current = agents_.connectionStatus(*found);
    const AgentConnectionStatus effective = current.state == inspected.state && current.detail == inspected.detail
                                                ? current
                                                : agents_.applyInspectedAgentStatus(inspected, id);
    if (effective.state == State::ready) {
        agents_.setAgentOperationMessage(name + " 已自动恢复连接。");
        endLoginWatch(id, generation);
        return;
    }
    LoginWatch* watch = loginWatch(id, generation);
    if (!watch) return;
    const Timestamp at = now();
    if (effective.state != State::needsVerification ||
        (watch->lastAutomaticTestAt && at.secondsSince(*watch->lastAutomaticTestAt) < kAutomaticTestSpacing)) {
        finishLoginAttempt(id, generation);
        return;
    }
    // An automatic test cannot run while the runtime is off (first-launch
    // setup): the watch hands over to the user's "完成连接" instead of
    // spinning until it gives up.
    if (!runtime_.allowsAutomaticWork()) {
        endLoginWatch(id, generation);
        return;
    }
    watch->lastAutomaticTestAt = at;
    OwnerGuard::Token alive = jobs_.guard();
    agents_.verifyAgent(id, true, [this, alive, id, generation] {
        if (!OwnerGuard::alive(alive)) return;
        if (!loginWatch(id, generation)) return;
        const LocalAgentConfiguration* tested = agent(id);
        if (!tested || agents_.connectionStatus(*tested).state != State::ready) {
            finishLoginAttempt(id, generation);
            return;
        }
        agents_.setAgentOperationMessage(tested->displayName + " 已自动完成连接。");
        if (agents_.agentSettings().selectedAgentID == id) {
            host_.runAutomaticSummaryIfDue([this, alive, id, generation] {
                if (OwnerGuard::alive(alive)) endLoginWatch(id, generation);
            });
            return;
        }
        endLoginWatch(id, generation);
    });
}

void AgentLoginFlows::finishLoginAttempt(const std::string& id, uint64_t generation) {
    LoginWatch* watch = loginWatch(id, generation);
    if (!watch) return;
    if (watch->attempt >= kLoginAttempts) {
        agents_.setAgentOperationMessage(std::string(kLoginGaveUp));
        endLoginWatch(id, generation);
        return;
    }
    ++watch->attempt;
    scheduleLoginAttempt(id, generation);
}

void AgentLoginFlows::endLoginWatch(const std::string& id, uint64_t generation) {
    LoginWatch* watch = loginWatch(id, generation);
    if (!watch) return;  // replaced: the newer watch keeps its entry
    if (watch->timer) main_.cancel(*watch->timer);
    loginWatches_.erase(id);
    loginRecoveryIDs_.erase(id);
    changed();
}

// ---- Sign-out ----

void AgentLoginFlows::logoutAgent(const std::string& agentID, std::function<void()> done) {
    const LocalAgentConfiguration* found = agent(agentID);
    if (host_.isPreparingForTermination() || agents_.isAgentWorking() || !found ||
        !agents_.beginAgentOperation(agentID)) {
        done();
        return;
    }
    const AgentTerminalFlows* terminal = &terminal_;
    const Clock* clock = &main_.clock();
    jobs_.run<AgentConnectionStatus>(
        "sign out",
        [terminal, clock, a = *found](std::stop_token stop) { return terminal->logout(a, clock->now(), stop); },
        [this, agentID, done](JobOutcome<AgentConnectionStatus> outcome) {
            const AgentConnectionStatus status =
                outcome.value ? *outcome.value
                              : LocalAgentAuthentication::classifyFailure(outcome.errorDescription, now());
            const LocalAgentConfiguration* a = agent(agentID);
            agents_.setConnectionStatus(agentID, status);
            agents_.setAgentOperationMessage((a ? a->displayName : agentID) + ": " + status.detail);
            if (status.state == State::signedOut) {
                agents_.updateLastVerifiedAt(std::nullopt, agentID);
                if (agents_.agentSettings().selectedAgentID == agentID) host_.setRuntimeEnabled(false);
                agents_.persistAgentSettings();
                host_.configureAutomaticSummaryTimer();
            } else {
                host_.recordDiagnosticIssue("agent", "Agent 退出登录失败", status.detail, Impact::needsAttention);
                host_.setErrorMessage(status.detail);
            }
            agents_.endAgentOperation();
            done();
        });
}

// ---- Installation ----

std::optional<std::string> AgentLoginFlows::installationOutcomeMessage(const std::string& outcome) {
    if (outcome == LocalAgentInstallation::kReadyToCheck) return "安装与登录已完成，正在自动完成连接。";
    if (startsWith(outcome, "install-failed") || outcome == LocalAgentInstallation::kExecutableNotFound)
        return "安装没有完成，请查看终端信息或官方安装说明。";
    if (startsWith(outcome, "login-failed")) return "CLI 已安装；登录没有完成，可从Ambrel再次登录。";
    return std::nullopt;
}

void AgentLoginFlows::startAgentInstallation(const std::string& agentID) {
    const LocalAgentConfiguration* found = agent(agentID);
    if (!found || !LocalAgentInstallation::contract(found->kind) || installingIDs_.count(agentID)) return;
    AmbrelLog::agent().notice("Starting Agent installation for " + agentID);
    AgentInstallationLaunch launch;
    try {
        launch = terminal_.openInstallation(*found);
    } catch (const std::exception& e) {
        host_.recordDiagnosticIssue("agent", "Agent 安装流程启动失败", e.what(), Impact::needsAttention);
        const auto* agentError = dynamic_cast<const LocalAgentError*>(&e);
        host_.setErrorMessage(agentError ? agentError->description() : std::string(kInstallationScriptUnwritable));
        AmbrelLog::agent().error("Agent installation could not start: " + privateValue(e.what()));
        return;
    }
    const std::string name = found->displayName;
    installingIDs_.insert(agentID);
    agents_.setConnectionStatus(agentID, AgentConnectionStatus{State::checking, kInstallationOpenedDetail, now(),
                                                               std::nullopt, std::nullopt});
    agents_.setAgentOperationMessage("请在终端完成 " + name + " 的安装与登录。");
    if (auto it = installationWatches_.find(agentID); it != installationWatches_.end() && it->second.timer)
        main_.cancel(*it->second.timer);
    InstallationWatch watch;
    watch.generation = nextGeneration_++;
    watch.launch = launch;
    const uint64_t generation = watch.generation;
    watch.timer = after(0, [agentID, generation](AgentLoginFlows& self) {
        if (InstallationWatch* w = self.installationWatch(agentID, generation)) w->timer.reset();
        self.runInstallationAttempt(agentID, generation);
    });
    installationWatches_[agentID] = watch;
    changed();
}

AgentLoginFlows::InstallationWatch* AgentLoginFlows::installationWatch(const std::string& id, uint64_t generation) {
    auto it = installationWatches_.find(id);
    return it != installationWatches_.end() && it->second.generation == generation ? &it->second : nullptr;
}

void AgentLoginFlows::runInstallationAttempt(const std::string& id, uint64_t generation) {
    InstallationWatch* watch = installationWatch(id, generation);
    if (!watch) return;
    jobs_.run<InstallationCheck>(
        "check installation outcome",
        [marker = watch->launch.completionMarkerURL](std::stop_token) {
            // The shell first, then the marker: a script that ended has left
            // whatever marker it writes, so this read is the last look.
            InstallationCheck check;
            check.scriptEnded = scriptEnded(LocalAgentInstallation::processFilePath(marker));
            check.outcome = takeOutcome(marker);
            return check;
        },
        [this, id, generation](JobOutcome<InstallationCheck> outcome) {
            InstallationWatch* w = installationWatch(id, generation);
            if (!w) return;
            if (outcome.value && !outcome.value->outcome && outcome.value->scriptEnded) {
                endInstallationWatch(id, generation, [](AgentLoginFlows& self) {
                    self.agents_.setAgentOperationMessage(std::string(kInstallationClosed));
                });
                return;
            }
            if (outcome.value && outcome.value->outcome) {
                const std::string text = *outcome.value->outcome;
                endInstallationWatch(id, generation, [id, text](AgentLoginFlows& self) {
                    const auto message = installationOutcomeMessage(text);
                    if (!message) return;
                    self.agents_.setAgentOperationMessage(*message);
                    if (text == LocalAgentInstallation::kReadyToCheck) self.watchAgentLoginCompletion(id);
                });
                return;
            }
            w->timer = after(kInstallationPollInterval, [id, generation](AgentLoginFlows& self) {
                InstallationWatch* current = self.installationWatch(id, generation);
                if (!current) return;
                current->timer.reset();
                if (current->attempt >= kInstallationAttempts) {
                    self.endInstallationWatch(id, generation, [](AgentLoginFlows& flows) {
                        flows.agents_.setAgentOperationMessage(std::string(kInstallationGaveUp));
                    });
                    return;
                }
                ++current->attempt;
                self.runInstallationAttempt(id, generation);
            });
        });
}

void AgentLoginFlows::endInstallationWatch(const std::string& id, uint64_t generation,
                                           std::function<void(AgentLoginFlows&)> afterRefresh) {
    InstallationWatch* watch = installationWatch(id, generation);
    if (!watch) return;
    if (watch->timer) main_.cancel(*watch->timer);
    installationWatches_.erase(id);
    installingIDs_.erase(id);
    changed();
    OwnerGuard::Token alive = jobs_.guard();
    agents_.refreshAgentConnection(id, [this, alive, afterRefresh] {
        if (OwnerGuard::alive(alive)) afterRefresh(*this);
    });
}

}  // namespace quenby::app
